#include "presets/FileReplacement.h"

namespace varnock
{

bool replaceFileAtomically(const juce::File& target, const void* data, size_t size)
{
    juce::TemporaryFile temp(target, juce::TemporaryFile::useHiddenFile);
    {
        juce::FileOutputStream out(temp.getFile());
        if (!out.openedOk())
            return false;
        if (size > 0 && !out.write(data, size))
            return false;
        out.flush();
        if (out.getStatus().failed())
            return false;
    }
    if (temp.getFile().getSize() != (juce::int64)size)
        return false;
    return temp.overwriteTargetFileWithTemporary();
}

bool replaceFileAtomically(const juce::File& target, const juce::String& utf8Text)
{
    return replaceFileAtomically(target, utf8Text.toRawUTF8(), utf8Text.getNumBytesAsUTF8());
}

} // namespace varnock
