// The Chinese encodings that catalogues declare (GB2312, GBK, CP936, GB18030), made known to
// libxml2. On POSIX libxml2's iconv knows them already. On Windows libxml2 is built without
// iconv, and they are decoded by the system's code pages 936 and 54936; GB18030 is known only
// where the system has code page 54936, elsewhere a document that declares it is refused, as
// one in any encoding that libxml2 does not know. Internal to qirra_xml; encodings_posix.cc
// and encodings_win.cc.
#pragma once

namespace qirra::xml {

// Called once, by EnsureLibxmlReady, after xmlInitParser.
void RegisterSystemEncodings();

}  // namespace qirra::xml
