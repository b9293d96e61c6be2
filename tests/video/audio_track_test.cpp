// The sound track of a video from a camera that asks for a login: its log lines name the camera as the
// player's lines do, without the login.
#include "video/audio_track.h"

#include "support/log_capture.h"
#include "support/recording_audio_output.h"
#include "support/wait.h"

#include <QHostAddress>
#include <QTcpServer>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

using namespace velquist;

namespace audio_track_test {

TEST(AudioTrack, ACameraIsLoggedWithoutItsLogin) {
  // A port nothing listens on any more: the sound cannot be opened.
  QTcpServer closed;
  ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
  const std::string address = "127.0.0.1:" + std::to_string(closed.serverPort()) + "/live";
  closed.close();
  test::LogCapture log(spdlog::level::debug);
  {
    video::AudioTrack track("rtsp://driver:s3cretPW@" + address,
                            std::make_unique<test::RecordingAudioOutput>(std::make_shared<test::AudioRecord>()),
                            [] { return std::optional<double>(); }, 1.0);
    ASSERT_TRUE(test::wait_until([&] { return log.contains_text("plays without sound"); }, std::chrono::seconds(20),
                                 "the sound given up"));
  }
  EXPECT_EQ(log.count_containing("VIDEO: rtsp://" + address + " plays without sound: "), 1u);
  for (const auto& line : log.lines()) {
    EXPECT_EQ(line.text.find("s3cretPW"), std::string::npos) << line.text;
    EXPECT_EQ(line.text.find("driver"), std::string::npos) << line.text;
  }
}

}  // namespace audio_track_test
