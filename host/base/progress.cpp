/*
 * Redraws one line on stderr from the frame count the caller passes in, at most about ten times a
 * second. The clock starts in the constructor, so rate and time left are averages over the whole
 * run. finish draws the full bar and ends the line, but only if a line was drawn before.
 */
#include "host/base/progress.h"

#include <unistd.h>

#include <cstdio>

namespace skelmir::host {

bool stderrIsTerminal() { return isatty(2) == 1; }

// A total of zero or less becomes 1, because update divides by it.
Progress::Progress(std::int64_t total, bool enabled, std::string label)
    : total_(total > 0 ? total : 1), enabled_(enabled), label_(std::move(label)) {
    start_ = last_ = std::chrono::steady_clock::now();
}

void Progress::update(std::int64_t done) {
    if (!enabled_) return;
    auto now = std::chrono::steady_clock::now();
    // The last frame passes the 100 ms limit, so the line can reach 100%.
    if (done < total_ && now - last_ < std::chrono::milliseconds(100)) return;
    last_ = now;
    const double seconds = std::chrono::duration<double>(now - start_).count();
    // With 150 of 600 frames done after 5 s: 30 fps, 450 / 30 = 15 s left, and 30 * 150 / 600 = 7
    // marks in the bar.
    const double fps = seconds > 0 ? static_cast<double>(done) / seconds : 0.0;
    const double left = fps > 0 ? static_cast<double>(total_ - done) / fps : 0.0;
    const int width = 30;
    const int filled = static_cast<int>(width * done / total_);
    char bar[width + 1];
    for (int i = 0; i < width; ++i) bar[i] = i < filled ? '#' : '-';
    bar[width] = '\0';
    const int l = static_cast<int>(left);
    std::fprintf(stderr, "\r%s [%s] %lld/%lld %3d%% %6.1f fps %d:%02d left ", label_.c_str(), bar,
                 static_cast<long long>(done), static_cast<long long>(total_), static_cast<int>(100 * done / total_),
                 fps, l / 60, l % 60);
    std::fflush(stderr);
    shown_ = true;
}

void Progress::finish() {
    if (enabled_ && shown_) {
        update(total_);
        std::fputc('\n', stderr);
    }
    shown_ = false;
}

}  // namespace skelmir::host
