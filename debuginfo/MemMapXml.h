// Reading memory-map XML files for the memory map.
#pragma once

#include "foundation/Log.h"
#include "foundation/XmlDocument.h"

#include <QString>

// Loads and parses a memory-map file into the document (rapidxml: XML
// declarations, processing instructions, comments, DOCTYPE and ordinary
// names are accepted). Returns XML_LOAD_OK, or XML_LOAD_NO_DATA (missing,
// unreadable or empty file), XML_LOAD_PARSE_ERROR (also: no root element) or
// XML_LOAD_TOO_LARGE; every failure is reported to the callback (when set)
// with flags 0x1A, a parse error with its line and byte offset.
// Thread: GUI.
int XML_Load(const QString &path, CXmlDocument *doc, LOG_CALLBACK callback);

