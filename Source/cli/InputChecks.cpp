#include "cli/InputChecks.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <FLAC/format.h>
#include <FLAC/stream_decoder.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>

namespace varnock::render
{
namespace
{
// FLAC: seeking to the last promised frame decodes it, which needs the file to reach that far.
bool flacHoldsFrames(const juce::File& f, juce::int64 frames)
{
    std::unique_ptr<FLAC__StreamDecoder, decltype(&FLAC__stream_decoder_delete)> decoder(
        FLAC__stream_decoder_new(), &FLAC__stream_decoder_delete);
    if (decoder == nullptr)
        return false;
    auto ignoreAudio = [](const FLAC__StreamDecoder*, const FLAC__Frame*, const FLAC__int32* const[], void*)
    { return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE; };
    auto ignoreErrors = [](const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void*) {};
    if (FLAC__stream_decoder_init_file(decoder.get(), f.getFullPathName().toRawUTF8(), ignoreAudio, nullptr,
                                       ignoreErrors, nullptr) != FLAC__STREAM_DECODER_INIT_STATUS_OK)
        return false;
    const bool reached = FLAC__stream_decoder_process_until_end_of_metadata(decoder.get()) &&
                         (juce::int64)FLAC__stream_decoder_get_total_samples(decoder.get()) >= frames &&
                         FLAC__stream_decoder_seek_absolute(decoder.get(), (FLAC__uint64)(frames - 1));
    FLAC__stream_decoder_finish(decoder.get());
    return reached;
}
} // namespace

bool sameFile(const juce::File& a, const juce::File& b)
{
    if (a == b)
        return true;
    std::error_code ec;
    return a.exists() && b.exists() &&
           std::filesystem::equivalent(a.getFullPathName().toStdString(), b.getFullPathName().toStdString(),
                                       ec);
}

// Not a folder, FIFO or device: opening a FIFO blocks until something writes to it, and replacing a
// folder or device with the rendered file destroys it.
bool isRegularFile(const juce::File& f)
{
    std::error_code error;
    return std::filesystem::is_regular_file(f.getFullPathName().toStdString(), error);
}

// The framework's AIFF reader takes the counts of the marker and comment chunks on trust and reads that
// many entries whatever the chunk holds, past its end: a 76-byte file that claims 65,535 of each kept a
// render busy for minutes before its first sample. Each entry takes at least 8 bytes, so a count its
// chunk (or the rest of the file) cannot hold marks a damaged file, refused before the reader sees it.
bool aiffCountsFitTheirChunks(const juce::File& f)
{
    juce::FileInputStream in(f);
    char id[4] = {};
    if (!in.openedOk() || in.read(id, 4) != 4 || std::memcmp(id, "FORM", 4) != 0)
        return true;     // not AIFF: nothing to check here
    in.skipNextBytes(8); // the form's length and its type
    while (in.read(id, 4) == 4)
    {
        const auto length = (juce::int64)(juce::uint32)in.readIntBigEndian();
        const auto start = in.getPosition();
        if (std::memcmp(id, "MARK", 4) == 0 || std::memcmp(id, "COMT", 4) == 0)
        {
            // Within the chunk, and within what the file really holds after its start.
            const auto count = (juce::int64)(juce::uint16)in.readShortBigEndian();
            if (2 + count * 8 > std::min(length, in.getTotalLength() - start))
                return false;
        }
        const auto next = start + length + (length & 1); // chunks start on even bytes
        if (next >= in.getTotalLength() || !in.setPosition(next))
            break;
    }
    return true;
}

// Whether a file really holds the first `frames` frames. A header cannot tell: a file cut short (by a
// full disk while it was written, or an interrupted copy) still carries the length it was begun with.
bool holdsFrames(const juce::File& f, const juce::String& formatName, juce::int64 frames)
{
    if (frames <= 0)
        return true;
    juce::WavAudioFormat wav;
    juce::AiffAudioFormat aiff;
    std::unique_ptr<juce::MemoryMappedAudioFormatReader> mapped;
    if (formatName == wav.getFormatName())
        mapped.reset(wav.createMemoryMappedReader(f));
    else if (formatName == aiff.getFormatName())
        mapped.reset(aiff.createMemoryMappedReader(f));
    else if (formatName == juce::FlacAudioFormat().getFormatName())
        return flacHoldsFrames(f, frames);
    else
        return true; // no way to tell (Ogg: a format we read but do not promise)
    // The samples lie uncompressed after the header, so the file must reach past the last one. A mapping
    // is cut to the file's real size, and reading nothing from it, nothing can fault.
    return mapped != nullptr && mapped->lengthInSamples >= frames &&
           mapped->mapSectionOfFile({frames - 1, frames}) && mapped->getMappedSection().getEnd() >= frames;
}

} // namespace varnock::render
