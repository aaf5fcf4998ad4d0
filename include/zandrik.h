// libzandrik: function-level permissions for a plug-in host application.
//
// A host registers its function catalogue (menu entries of its plug-ins) as rows of the table
// FUN_PERMISSIONS and as a tree of groups in the group directory, and asks whether a user may
// use a menu entry: once (_ZandrikFunIsExist) or many times through a permission cache object
// (_FunPvCreate, _FunPvInitObj, _FunPvIsFunExist, _FunPvDelete).
//
// The contract of every function below:
// - Text is a CString of code page 936 bytes, passed by value: the function works on its own
//   copy, so the caller's text never changes (the checks upper-case only their copy of the
//   plug-in name). The one reference, `ioCode` of _ZandrikAddFuntion, is read and written.
//   Host and library share CString's one allocator, so a CString made on one side may be
//   released on the other. Text is never converted to another encoding.
// - AFX_LONG is a 32-bit signed integer on every platform (Windows spells it `long`).
// - Handles are opaque pointers; null means none. The caller owns what it is handed: a
//   CGroupUserObj* from _ZandrikInitGruObj, released with the group directory's
//   _wkDeleteGroupUserObj, and a CZandrikObj* from _FunPvCreate, released with _FunPvDelete
//   and nothing else (never `delete` it). A function that is handed a handle leaves it open.
// - Null arguments: _FunPvInitObj and _FunPvIsFunExist answer 0 for a null object, before
//   anything else is looked at; _FunPvDelete does nothing; _ZandrikAddFunRoot returns empty
//   text and _ZandrikAddFuntion does nothing for a null directory handle.
// - Failure is silent: a check answers 0, an opening call gives null or empty text, a
//   registration step is skipped. No error code or message leaves the library and nothing is
//   logged. Nothing is caught either: an exception raised below the library (the XML layer's
//   _com_error during _ZandrikInit) reaches the caller, after the call has released what it
//   opened.
// - No set-up call is needed and the library keeps nothing between calls: the data-source
//   name is read from the settings file "qirraconfig.ini" by each call that needs it. Only a
//   permission cache object holds state; it keeps the name it read when it was made, and it
//   must be used by one thread at a time.
// - Under a data source of kind 3 permissions are not enforced: the checks answer 1 (a null
//   cache object still answers 0), no directory handle is opened and registration writes
//   nothing.
#pragma once

#include "qirra/cstring.h"  // CString; also AFX_LONG (qirra/types.h)

// Exported while the library is built, imported by hosts (qirra/export.h).
#if defined(ZANDRIK_BUILDING)
#define ZANDRIK_API QIRRA_EXPORT
#else
#define ZANDRIK_API QIRRA_IMPORT
#endif

class CGroupUserObj;  // directory handle of the group directory library
class CZandrikObj;    // permission cache object

// Registration: reads the catalogue XMLS/FUN_LIST.XML below the host application's directory
// and records every menu entry as a FUN_PERMISSIONS row and a node of the function tree. A
// repeated run rewrites rows and renames nodes in place and adds only what is new. Writes
// nothing when the data-source name is empty, the catalogue is missing or not well-formed, or
// the data source does not enforce permissions. Comments, processing instructions and text
// ahead of a class's first plug-in or a plug-in's first entry are passed over. Throws the XML
// layer's _com_error; the rows and nodes written before it stay written.
ZANDRIK_API void _ZandrikInit();

// The function tree writer, driven by the host on a handle from _ZandrikInitGruObj.
// The root node's code, found or created; empty text when none can be had.
ZANDRIK_API CString _ZandrikAddFunRoot(CGroupUserObj* groupObj);
// Finds (and renames) or creates the node of `level` below the parent code in `ioCode`;
// `ioCode` then holds the node's code, and is left as it was when no node is found or made.
ZANDRIK_API void _ZandrikAddFuntion(CGroupUserObj* groupObj, int level, CString ignoredText,
                                    CString altText, CString nameText, CString keyText,
                                    CString& ioCode);

// A new directory handle bound to the configured data source, or null.
ZANDRIK_API CGroupUserObj* _ZandrikInitGruObj();

// 1 when user `userId` may use menu entry `menuId` of plug-in `pluginName`, else 0.
ZANDRIK_API int _ZandrikFunIsExist(AFX_LONG userId, CString pluginName, CString menuId);

// The permission cache object: create, bind to a user, check as often as needed, delete.
// A new object, or null when no memory can be had.
ZANDRIK_API CZandrikObj* _FunPvCreate();
// Loads the user's groups; 1 when the user has any.
ZANDRIK_API int _FunPvInitObj(CZandrikObj* obj, AFX_LONG userId);
// 1 when the bound user may use menu entry `menuId` of plug-in `pluginName`, else 0.
ZANDRIK_API int _FunPvIsFunExist(CZandrikObj* obj, CString pluginName, AFX_LONG menuId);
// Releases the object and everything it holds.
ZANDRIK_API void _FunPvDelete(CZandrikObj* obj);
