// Source locations: the source-text hook .
#include "SrcLoc.h"

namespace {

// Set and read in the GUI thread only.
SrcTextProvider &Provider()
{
    static SrcTextProvider provider;
    return provider;
}

} // namespace

void SetSrcTextProvider(SrcTextProvider provider)
{
    Provider() = std::move(provider);
}

QString GetSrcFilePlainText(U32 fileIndex)
{
    const SrcTextProvider &provider = Provider();
    return provider ? provider(fileIndex) : QString();
}
