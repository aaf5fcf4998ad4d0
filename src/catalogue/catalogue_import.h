// The catalogue import behind _ZandrikInit: registers every menu entry of the function
// catalogue as a row of the permission table and a menu node of the function tree, below its
// plug-in node, its class node and the root node.
#pragma once

namespace zandrik {

// Reads the data-source name, loads the catalogue below the application directory
// (CataloguePath) and opens a directory handle; stops silently, writing nothing, when the name
// is empty, the catalogue does not load or has no element below its document element, or no
// handle can be had (a data source that does not enforce permissions gives none). Then, class by
// class, plug-in by plug-in and entry by entry: the entry's row first, then its menu node. Skipped
// silently: a plug-in without child nodes, an entry with an empty name or ID, an entry whose table
// does not open. "Child nodes" are nodes of any kind: a plug-in whose children are only comments
// gets its node and no entries, as a class without plug-ins gets its node.
//
// The XML layer's _com_error leaves this function; what was written before stays written, and
// the directory handle, the table handle and every XML object are released on the way out.
void ImportCatalogue();

}  // namespace zandrik
