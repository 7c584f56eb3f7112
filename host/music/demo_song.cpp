/*
 * Synthesizes a short song as interleaved stereo floats, with no input, so each call gives the
 * same samples. Every voice adds its sound onto one shared buffer, starting at a time in seconds,
 * and so voices may overlap freely. The song builds up by bars: chords and hats first, then bass
 * and drums, then plucks, with the drum pattern left out of the last bar. Levels are only relative
 * until the final step scales the whole mix.
 */
#include "host/music/demo_song.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace skelmir::host {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kBeat = 0.5;  // seconds, 120 bpm
constexpr int kBars = 10;

// A fixed noise source, so every demo is the same.
struct Noise {
    // Hats and snares draw from the same generator, so adding, removing or reordering their calls
    // changes the noise of all later ones.
    std::uint32_t state = 0x2545F491u;
    double next() {
        state = state * 1664525u + 1013904223u;
        // The upper 24 bits, divided by 2^23 and shifted down by 1, give values from -1 up to just
        // below 1.
        return static_cast<double>(state >> 8) / 8388608.0 - 1.0;
    }
};

// Note 69 is 440 Hz and every 12 notes double it, so note 57 gives 220 Hz.
double midiHz(int note) { return 440.0 * std::pow(2.0, (note - 69) / 12.0); }

// Root notes (MIDI) of A minor, F, C, G and their triads.
constexpr int kRoots[4] = {57, 53, 48, 55};
// Semitones from root to third, index for index with kRoots: 3 makes a minor chord, 4 a major one.
constexpr int kThirds[4] = {3, 4, 4, 4};

void addKick(std::vector<float>& out, double at, double gain) {
    const int begin = static_cast<int>(at * kDemoSampleRate);
    double phase = 0.0;
    for (int i = 0; i < kDemoSampleRate * 0.4; ++i) {
        const double t = static_cast<double>(i) / kDemoSampleRate;
        const double f = 48.0 + 110.0 * std::exp(-t * 28.0);
        // The pitch falls from 158 Hz towards 48 Hz, so the phase is summed step by step; sin(2 *
        // pi * f * t) with a changing f would sweep wrongly.
        phase += 2.0 * kPi * f / kDemoSampleRate;
        const double v = gain * std::sin(phase) * std::exp(-t * 7.0);
        const auto k = static_cast<std::size_t>(begin + i) * 2;
        // A sound that runs past the end of the buffer is cut off there; the other voices do the
        // same.
        if (k + 1 >= out.size()) break;
        out[k] += static_cast<float>(v);
        out[k + 1] += static_cast<float>(v);
    }
}

void addSnare(std::vector<float>& out, double at, Noise& noise) {
    const int begin = static_cast<int>(at * kDemoSampleRate);
    double low = 0.0;
    for (int i = 0; i < kDemoSampleRate * 0.25; ++i) {
        const double t = static_cast<double>(i) / kDemoSampleRate;
        const double n = noise.next();
        low += 0.7 * (n - low);
        // Filtered noise plus a 185 Hz tone that dies away faster, so the tone colours the hit and
        // the noise forms its tail.
        const double v = 0.30 * low * std::exp(-t * 16.0) + 0.25 * std::sin(2 * kPi * 185.0 * t) * std::exp(-t * 30.0);
        const auto k = static_cast<std::size_t>(begin + i) * 2;
        if (k + 1 >= out.size()) break;
        out[k] += static_cast<float>(v * 0.95);
        out[k + 1] += static_cast<float>(v * 1.05);
    }
}

void addHat(std::vector<float>& out, double at, double length, Noise& noise) {
    const int begin = static_cast<int>(at * kDemoSampleRate);
    double previous = 0.0;
    // `length` is the decay time, not the duration: after four of them the level is down to about
    // 2%, low enough to stop.
    for (int i = 0; i < kDemoSampleRate * length * 4; ++i) {
        const double t = static_cast<double>(i) / kDemoSampleRate;
        const double n = noise.next();
        const double high = n - previous;  // a crude high-pass
        previous = n;
        const double v = 0.22 * high * std::exp(-t / length);
        const auto k = static_cast<std::size_t>(begin + i) * 2;
        if (k + 1 >= out.size()) break;
        out[k] += static_cast<float>(v * 0.8);
        out[k + 1] += static_cast<float>(v * 1.2);
    }
}

void addBassNote(std::vector<float>& out, double at, double length, int note) {
    const int begin = static_cast<int>(at * kDemoSampleRate);
    const double f = midiHz(note);
    double low = 0.0;
    for (int i = 0; i < kDemoSampleRate * length; ++i) {
        const double t = static_cast<double>(i) / kDemoSampleRate;
        const double saw = 2.0 * std::fmod(f * t, 1.0) - 1.0;
        low += 0.08 * (saw - low);
        // Rises over the first 5 ms and falls to zero over the last 10 ms, so that neither end of
        // the note clicks.
        const double env = std::min(1.0, t * 200.0) * std::exp(-t * 3.0) * std::min(1.0, (length - t) * 100.0);
        const double v = 0.2 * low * env;
        const auto k = static_cast<std::size_t>(begin + i) * 2;
        if (k + 1 >= out.size()) break;
        out[k] += static_cast<float>(v);
        out[k + 1] += static_cast<float>(v);
    }
}

void addChord(std::vector<float>& out, double at, double length, int root, int third) {
    const int begin = static_cast<int>(at * kDemoSampleRate);
    // The triad an octave above the root, with the root doubled on top: for root 57 and third 3
    // the notes are 69, 72, 76 and 81.
    const int notes[4] = {root + 12, root + 12 + third, root + 19, root + 24};
    double lowL = 0.0, lowR = 0.0;
    for (int i = 0; i < kDemoSampleRate * length; ++i) {
        const double t = static_cast<double>(i) / kDemoSampleRate;
        double left = 0.0, right = 0.0;
        for (int n : notes) {
            const double f = midiHz(n);
            // Left is tuned 0.3% low and right 0.3% high, so the two sides drift against each
            // other and the chord sounds wide.
            left += 2.0 * std::fmod(f * 0.997 * t, 1.0) - 1.0;
            right += 2.0 * std::fmod(f * 1.003 * t, 1.0) - 1.0;
        }
        lowL += 0.3 * (left - lowL);
        lowR += 0.3 * (right - lowR);
        const double env = std::min(1.0, t * 8.0) * std::min(1.0, (length - t) * 6.0);
        const auto k = static_cast<std::size_t>(begin + i) * 2;
        if (k + 1 >= out.size()) break;
        out[k] += static_cast<float>(0.05 * lowL * env);
        out[k + 1] += static_cast<float>(0.05 * lowR * env);
    }
}

// A bright pluck: a square wave that decays fast, panned by `pan` (-1..1).
void addPluck(std::vector<float>& out, double at, int note, double pan) {
    const int begin = static_cast<int>(at * kDemoSampleRate);
    const double f = midiHz(note);
    for (int i = 0; i < kDemoSampleRate * 0.2; ++i) {
        const double t = static_cast<double>(i) / kDemoSampleRate;
        const double square = std::fmod(f * t, 1.0) < 0.5 ? 1.0 : -1.0;
        const double v = 0.05 * square * std::exp(-t * 18.0) * std::min(1.0, t * 2000.0);
        const auto k = static_cast<std::size_t>(begin + i) * 2;
        if (k + 1 >= out.size()) break;
        // The two gains add up to 2: a pan of 0.6 gives 0.4 on the left and 1.6 on the right.
        out[k] += static_cast<float>(v * (1.0 - pan));
        out[k + 1] += static_cast<float>(v * (1.0 + pan));
    }
}

}  // namespace

std::vector<float> synthesizeDemoSong() {
    // 10 bars of 4 beats at 0.5 s make 20 s, 21 s with the tail.
    const double total = kBars * 4 * kBeat + 1.0;  // one second to ring out
    std::vector<float> out(static_cast<std::size_t>(total * kDemoSampleRate) * 2, 0.0f);
    Noise noise;
    for (int bar = 0; bar < kBars; ++bar) {
        const int chord = bar % 4;
        const double barStart = bar * 4 * kBeat;
        addChord(out, barStart, 4 * kBeat, kRoots[chord], kThirds[chord]);
        const bool drums = bar >= 1 && bar < kBars - 1;
        for (int eighth = 0; eighth < 8; ++eighth) {
            const double at = barStart + eighth * kBeat / 2;
            // The off-beat eighths get the longer hat, 0.24 s against 0.08 s.
            addHat(out, at, eighth % 2 == 1 ? 0.06 : 0.02, noise);
            if (bar >= 1) {
                // Two octaves below the root, jumping up one octave on the fourth and last
                // eighths: 33 and 45 in the A minor bars.
                const int note = kRoots[chord] - 24 + (eighth == 3 || eighth == 7 ? 12 : 0);
                addBassNote(out, at, kBeat / 2 * 0.9, note);
            }
        }
        if (bar >= 2) {
            // Sixteenths up and down the chord, two octaves up, swaying left and right.
            const int steps[8] = {0, kThirds[chord], 7, 12, 7 + 12, 12, 7, kThirds[chord]};
            for (int sixteenth = 0; sixteenth < 16; ++sixteenth) {
                // The sway takes one full bar: furthest right at sixteenth 4, back in the centre
                // at 8, furthest left at 12.
                addPluck(out, barStart + sixteenth * kBeat / 4, kRoots[chord] + 12 + steps[sixteenth % 8],
                         0.6 * std::sin(sixteenth * kPi / 8));
            }
        }
        if (drums) {
            for (int beat = 0; beat < 4; ++beat) {
                addKick(out, barStart + beat * kBeat, 0.9);
                if (beat == 1 || beat == 3) addSnare(out, barStart + beat * kBeat, noise);
            }
            // Odd bars get a softer extra kick half a beat before the next bar.
            if (bar % 2 == 1) addKick(out, barStart + 3.5 * kBeat, 0.6);
        }
    }
    // A single kick at 18 s opens the last bar, which the drum pattern skips.
    addKick(out, kBars * 4 * kBeat - 4 * kBeat, 0.9);
    float peak = 0.0f;
    for (float v : out) peak = std::max(peak, std::fabs(v));
    if (peak > 0.0f) {
        // One factor for both channels keeps the stereo balance and puts the loudest sample at
        // 0.89, just under full scale.
        for (float& v : out) v *= 0.89f / peak;
    }
    return out;
}

}  // namespace skelmir::host
