#pragma once

#include <cstddef>

// The interface between core/media and zepra_opencv_frames, the module that holds the OpenCV part
// of the first-frame reader. OpenCV's video and image libraries bring some two hundred shared
// libraries with them; kept in a module of their own, they are loaded on the first video frame the
// program reads (video_frames.cpp) instead of at every start. Plain C types only, so that the
// module and the program need not agree on anything but this declaration.
extern "C" {

// Receives the PNG bytes of the frame, or the text of a library error.
typedef void (*ZepraFrameBytes)(void* context, const unsigned char* data, std::size_t size);
typedef void (*ZepraFrameError)(void* context, const char* text);

// Reads the first frame of `video_utf8` (absolute and cleaned) with OpenCV's FFmpeg backend and
// encodes it as PNG. 1: the bytes went to `take_png`; 0: no frame or no PNG; -1: a library error,
// its text went to `take_error`.
typedef int (*ZepraFirstFramePng)(const char* video_utf8, ZepraFrameBytes take_png, ZepraFrameError take_error,
                                  void* context);
}

namespace core
{

// The module's file name (beside the executable) and its one entry point.
inline constexpr const char* OPENCV_FRAMES_MODULE = "zepra_opencv_frames.so";
inline constexpr const char* OPENCV_FIRST_FRAME_SYMBOL = "zepra_opencv_first_frame_png";

} // namespace core
