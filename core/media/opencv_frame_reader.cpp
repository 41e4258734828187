// The module zepra_opencv_frames: OpenCV's first-frame reader behind the plain entry point that
// opencv_frame_reader.h declares. Links OpenCV and nothing of ours.

#include "core/media/opencv_frame_reader.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/videoio.hpp>

#include <exception>
#include <string>
#include <vector>

extern "C" __attribute__((visibility("default"))) int zepra_opencv_first_frame_png(const char* video_utf8,
                                                                                   ZepraFrameBytes take_png,
                                                                                   ZepraFrameError take_error,
                                                                                   void* context)
{
    try {
        cv::VideoCapture capture;
        // The FFmpeg backend reads the name as a plain file: "%" is never taken for an image sequence.
        capture.open(std::string(video_utf8), cv::CAP_FFMPEG);
        cv::Mat frame;
        const bool success = capture.isOpened() && capture.read(frame);
        capture.release();
        if (!success || frame.empty()) {
            return 0;
        }
        std::vector<uchar> bytes;
        if (!cv::imencode(".png", frame, bytes) || bytes.empty()) {
            return 0;
        }
        take_png(context, bytes.data(), bytes.size());
        return 1;
    } catch (const std::exception& e) {
        take_error(context, e.what());
    } catch (...) {
        take_error(context, "unknown OpenCV error");
    }
    return -1;
}
