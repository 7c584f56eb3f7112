// What the tests of the commands share: a folder with a two-second beat in
// it, and questions asked of what the program wrote.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host_test_support.h"

namespace hosttest {

bool contains(const std::string& text, const std::string& part);

// Size of a file in bytes; -1 when it does not exist.
long fileSize(const std::string& path);

// ffprobe's answer for one entry of one stream, e.g. ("v:0", "codec_name").
std::string probe(const std::string& file, const std::string& stream, const std::string& entry);

// A settings file in `folder` with the test view on: a fixed picture
// whatever the audio.
std::string testModeSettings(const TempDir& folder);

// Share of pixels that are not black in frame `index` of a video.
double litShare(const std::string& video, int index, const TempDir& folder);

std::string readAll(const std::string& path);

class Cli : public ::testing::Test {
protected:
    void SetUp() override {
        wav = folder.file("beat.wav");
        writeWav(wav, 44100, 2, beatLoop(44100, 2.0));
    }
    TempDir folder;
    std::string wav;
};

}  // namespace hosttest
