// The out-of-line destructor anchors the interfaces' type information in this library, so
// that a host and the library agree on one copy of it.
#include "qirra/xml.h"

IXMLDOMUnknown::~IXMLDOMUnknown() = default;
