// The preferences the source editor reads while it lays out and paints.
#pragma once

#include "foundation/SysVar.h"

// Current values of the preferences (the system variables' cells), read at
// each use so that a change shows at the next paint. Thread: GUI.
namespace SourceEditorPrefs {

inline int Value(int index)
{
    const I32 *value = SysVars[index].Value;
    return value ? int(*value) : 0;
}
inline int TabSpacing() { return Value(PREF_TAB_SPACING); }
inline int LineNumberFreq() { return Value(PREF_LINE_NUMBER_FREQ); }
inline bool ShowExpansionBar() { return Value(PREF_SHOW_EXPANSION_BAR) != 0; }
inline bool IndentInlineAssembly() { return Value(PREF_INDENT_INLINE_ASSEMBLY) != 0; }
inline bool ShowEncodingsAsm() { return Value(PREF_SHOW_ENCODINGS_ASM) != 0; }

} // namespace SourceEditorPrefs
