/*
 * Writes the new contents to a temporary file beside the target and moves it into place as the
 * last step, so an early return leaves the target untouched.
 */
#include "presets/FileReplacement.h"

namespace varnock
{

juce::File temporaryFileFor(const juce::File& target)
{
    // The framework's own naming keeps the target's extension: a half-written ".rcp" would list as a
    // preset.
    return target.getParentDirectory().getNonexistentChildFile(
        "." + target.getFileName() + "." + juce::String::toHexString(juce::Random().nextInt()), ".tmp",
        false);
}

bool replaceFileAtomically(const juce::File& target, const void* data, size_t size)
{
    juce::TemporaryFile temp(target, temporaryFileFor(target));
    {
        // The inner scope closes the stream before the size is read and the file is moved. On a
        // failed return, temp's destructor deletes the leftover.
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
    // The byte count leaves out the terminator, so empty text skips the write and yields an empty
    // file.
    return replaceFileAtomically(target, utf8Text.toRawUTF8(), utf8Text.getNumBytesAsUTF8());
}

} // namespace varnock
