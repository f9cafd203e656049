// The bytes of the recorder's subtitle streams: mov_text's (3GPP timed
// text, in MP4) sample description and samples, WebVTT's samples (Matroska
// and WebM), and the form of a language's ISO 639-2 code each container
// takes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The sample description: white text centred at the bottom, no box.
std::vector<uint8_t> subtitles_movTextDescription(void);
// A cue's sample from its lines, each ended by \n (a WebVTT payload for
// WebVTT): the lines without the last line end.
std::string subtitles_movTextSample(const std::string& lines);
std::string subtitles_webvttSample(const std::string& payload);
// ISO 639-2/T `code` in the bibliographic form where the two differ
// (Matroska's), else as it is.
std::string subtitles_bibliographic(const std::string& code);
