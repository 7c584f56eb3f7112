/*
 * Moves frames through a ring of slots, from the drawing thread to the converter threads and on to
 * one writer thread. A slot goes Free, Drawing, Filled, Converting, Ready and back to Free,
 * without Converting and Ready when there are no converters. The counters filled_, converting_ and
 * written_ say which frame each side takes next; one mutex guards them and the slot states, while
 * the pixels are worked on outside it. The caller alternates nextFrame and submit, then calls
 * finish. The first error on a pipeline thread stops the others and is rethrown to the caller.
 */
#include "host/outputs/frame_pipeline.h"

#include <algorithm>
#include <cstring>

#include "host/base/host_error.h"
#include "host/picture/yuv_convert.h"

namespace skelmir::host {

int conversionThreads() {
    // One thread converts a 1080p frame in about a millisecond, several
    // times faster than the encoder takes it; more threads are for 4K and
    // for a busy machine, at most four so the encoder keeps its cores.
    const unsigned cores = std::thread::hardware_concurrency();
    // 16 cores give 4 threads, 12 give 3 and 8 give 2; an unknown count is reported as 0 and gives
    // 2 as well.
    return static_cast<int>(std::clamp(cores / 4, 2u, 4u));
}

FrameConversion yuv420Conversion(int width, int height) {
    return {yuv420FrameBytes(width, height), [width, height]() -> ConvertFrame {
                return [width, height](const std::uint32_t* drawn, std::uint8_t* out) {
                    convertToYuv420(drawn, width, height, 0, height, out);
                };
            }};
}

FramePipeline::FramePipeline(std::unique_ptr<FrameWriter> writer, int width, int height, int converters,
                             FrameConversion conversion)
    : writer_(std::move(writer)),
      width_(width),
      height_(height),
      convert_(converters > 0),
      conversion_(conversion.make ? std::move(conversion) : yuv420Conversion(width, height)) {
    // A frame for each converter, one being written, the one being drawn
    // and the one before it, which the drawing fades from.
    slots_.resize(static_cast<std::size_t>(std::max(converters, 1)) + 3);
    for (Slot& s : slots_) {
        s.pixels.resize(static_cast<std::size_t>(width) * height);
        // Converted frames go into memory the writer lends, or into these.
        if (convert_ && writer_->frameMemory(0).data == nullptr) s.converted.resize(conversion_.bytes);
    }
    try {
        for (int i = 0; i < converters; ++i) converters_.emplace_back([this] { convertLoop(); });
        writerThread_ = std::thread([this] { writeLoop(); });
    } catch (...) {
        // The destructor does not run when the constructor throws, and destroying a std::thread
        // that is still joinable ends the program, so the threads already started are joined here.
        stopAll();
        throw;
    }
}

FramePipeline::~FramePipeline() { stopAll(); }

void FramePipeline::stopAll() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The loops return on this flag even with frames waiting, so destroying a pipeline before
        // finish drops what is still in flight.
        failed_ = true;
    }
    changed_.notify_all();
    for (std::thread& t : converters_) {
        if (t.joinable()) t.join();
    }
    if (writerThread_.joinable()) writerThread_.join();
}

void FramePipeline::fail() {
    std::lock_guard<std::mutex> lock(mutex_);
    // Called from a catch block, so the current exception is the one being handled. A later
    // failure on another thread does not replace the first.
    if (!error_) error_ = std::current_exception();
    failed_ = true;
    changed_.notify_all();
}

void FramePipeline::convertLoop() {
    try {
        const ConvertFrame convert = conversion_.make();
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            changed_.wait(lock, [this] { return failed_ || converting_ < filled_ || closing_; });
            if (failed_ || converting_ == filled_) return;
            // Taking the number under the lock gives each frame to one converter. The conversion
            // itself runs unlocked, so frames can become Ready out of order.
            Slot& s = slot(converting_++);
            s.state = SlotState::Converting;
            lock.unlock();
            s.lent = writer_->frameMemory(conversion_.bytes);
            if (s.lent.data == nullptr && s.converted.size() != conversion_.bytes)
                s.converted.resize(conversion_.bytes);
            convert(s.pixels.data(), s.lent.data != nullptr ? s.lent.data : s.converted.data());
            lock.lock();
            s.state = SlotState::Ready;
            changed_.notify_all();
        }
    } catch (...) {
        fail();
    }
}

void FramePipeline::writeLoop() {
    try {
        std::unique_lock<std::mutex> lock(mutex_);
        const SlotState ready = convert_ ? SlotState::Ready : SlotState::Filled;
        for (;;) {
            Slot& s = slot(written_);
            // Waiting for the slot of written_ itself keeps the order: if frame 6 is Ready before
            // frame 5, it stays there until 5 has been written.
            changed_.wait(lock, [&] {
                return failed_ || (written_ < filled_ && s.state == ready) || (closing_ && written_ == filled_);
            });
            if (failed_ || written_ == filled_) return;
            lock.unlock();
            if (s.lent.data != nullptr) {
                writer_->write(PipelineFrame{s.pixels.data(), s.lent.data, conversion_.bytes, std::move(s.lent.keep)});
                s.lent = {};
            } else {
                writer_->write(PipelineFrame{s.pixels.data(), s.converted.data(), s.converted.size(), nullptr});
            }
            lock.lock();
            // Freed only once write has returned, because the writer was handed pointers into this
            // slot.
            s.state = SlotState::Free;
            ++written_;
            changed_.notify_all();
        }
    } catch (...) {
        fail();
    }
}

std::uint32_t* FramePipeline::nextFrame() {
    std::unique_lock<std::mutex> lock(mutex_);
    Slot& s = slot(filled_);
    // Asking again without a submit gives the same buffer back.
    if (s.state == SlotState::Drawing) return s.pixels.data();
    // Only this thread draws, so the frame handed in before this one stays
    // as it is (to fade from) until its slot comes round again.
    changed_.wait(lock, [&] { return failed_ || s.state == SlotState::Free; });
    if (error_) std::rethrow_exception(error_);
    if (failed_) throw HostError("the video pipeline has stopped");
    s.state = SlotState::Drawing;
    return s.pixels.data();
}

void FramePipeline::submit() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        Slot& s = slot(filled_);
        if (error_) std::rethrow_exception(error_);
        if (s.state != SlotState::Drawing) throw HostError("a frame was handed in without being drawn");
        s.state = SlotState::Filled;
        ++filled_;
    }
    changed_.notify_all();
}

void FramePipeline::finish() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        closing_ = true;
    }
    changed_.notify_all();
    // The writer thread ends when the frames handed in are written, or on a failure. With the
    // threads joined, error_ can be read without the lock, and writer_->finish runs on the
    // caller's thread, but not after an error.
    if (writerThread_.joinable()) writerThread_.join();
    for (std::thread& t : converters_) {
        if (t.joinable()) t.join();
    }
    if (error_) std::rethrow_exception(error_);
    writer_->finish();
}

}  // namespace skelmir::host
