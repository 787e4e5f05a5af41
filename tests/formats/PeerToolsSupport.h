// The picture tools the cross-checks run, as the build found them: empty
// when a tool is missing, so a test can say so rather than fail.
#pragma once

#include <string>

namespace tintwell::testing {

#ifdef TINTWELL_IMAGEMAGICK_PATH
inline const std::string kImageMagick = TINTWELL_IMAGEMAGICK_PATH;
#else
inline const std::string kImageMagick;
#endif
// Quiet, never asking, overwriting its output.
#ifdef TINTWELL_FFMPEG_PATH
inline const std::string kFFmpeg = std::string(TINTWELL_FFMPEG_PATH) + " -nostdin -loglevel error -y";
#else
inline const std::string kFFmpeg;
#endif

} // namespace tintwell::testing
