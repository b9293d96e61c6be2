/*
 * Runs the uploader end to end against two local servers: a fake cloud that hands out an upload
 * slot and takes the registration, and a plain HTTP sink that receives the file. The fixture
 * starts an upload with a made-up export and collects its progress reports under a mutex while the
 * test thread polls for a final status. Tests then compare the reports, the requests both servers
 * saw and the temporary directory. The uploader's options and the registered application are
 * shared by the process, so the fixture sets them before a test and resets them after the uploader
 * is idle.
 */
#include "vantri/vantri_uploader.h"

#include "support/fake_cloud_server.h"
#include "support/http_server.h"
#include "support/log_capture.h"
#include "support/wait.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>
#include <ostream>

using namespace velquist;
using namespace velquist::vantri;
using velquist::test::FakeCloudServer;
using velquist::test::HttpRequest;
using velquist::test::HttpResponse;
using velquist::test::HttpServer;
using velquist::test::wait_until;

namespace vantri_uploader_test {

// The cap on the wait for an outcome, not a delay: wait_until ends as soon as its condition holds.
constexpr auto kWait = std::chrono::seconds(20);
constexpr const char* kToken = FakeCloudServer::DEFAULT_TOKEN;

// One progress report. An absent pct differs from 0, and the defaulted comparison lets whole
// report sequences be checked with one EXPECT_EQ.
struct Report {
  std::optional<int> pct;
  std::string status;
  std::string message;
  bool operator==(const Report&) const = default;
};

// Makes a failed comparison readable: GoogleTest prints reports through this, with an absent
// percentage shown as "none".
std::ostream& operator<<(std::ostream& os, const Report& r) {
  return os << "(" << (r.pct ? std::to_string(*r.pct) : "none") << ", " << r.status << ", " << r.message << ")";
}

// A session export that writes `size` bytes of a log file in ten steps, reporting each.
SessionExport fake_export(std::size_t size) {
  // A size of 0 still reports all ten steps but writes nothing, which gives the empty-export case.
  return [size](std::int64_t, std::ostream& out, const std::function<bool(int)>& progress) {
    const std::string line = "\"Interval\"|\"ms\"|0|0|50|0,\"RPM\"|\"\"|0|8000|50|0\n";
    std::size_t written = 0;
    for (int step = 1; step <= 10; ++step) {
      // Cumulative targets make the total exact whatever the rounding. With size 5000 the first
      // target is 500: ten whole lines of 46 bytes, then 40 bytes of an eleventh.
      std::size_t target = size * static_cast<std::size_t>(step) / 10;
      while (written < target) {
        std::size_t n = std::min(line.size(), target - written);
        out.write(line.data(), static_cast<std::streamsize>(n));
        written += n;
      }
      // A true answer asks the export to stop. It then reports -1 once and returns normally,
      // without writing the remaining steps.
      if (progress(step * 10)) {
        progress(-1);
        return;
      }
    }
  };
}

class VantriUploaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The cloud calls go to the fake server, while the slot sends the file itself to the sink.
    // "key-1" and 33 must come back in the registration.
    register_vantri_application("app-1", "s3cret", cloud.base_url());
    cloud.accept_token(kToken);
    cloud.set_upload_slot(sink.base_url() + "/bucket/abc?signature=xyz", "key-1", 33);
    VantriUploader::options() = UploaderOptions{};
    // A directory of its own lets temp_empty() show whether an upload left anything behind.
    VantriUploader::options().temp_dir = temp.path().toStdString();
  }
  void TearDown() override {
    // Must come first: a running upload still uses the options, the application and this fixture
    // through its callback. Waiting also puts its last log lines ahead of the checks below.
    EXPECT_TRUE(VantriUploader::wait_idle(10));
    VantriUploader::options() = UploaderOptions{};
    unregister_vantri_application();
    EXPECT_FALSE(log.contains_text(kToken)) << "the access token reached the log";
    EXPECT_FALSE(log.contains_text("s3cret")) << "the application secret reached the log";
  }

  // Starts an upload for event 5 and device 9 and returns without waiting for the outcome. Each
  // report is stored before on_report sees it; without on_report the callback answers false.
  void upload(SessionExport exporter, std::function<bool(const Report&)> on_report = {}) {
    VantriUploader::upload_logfile(api, Json(5), Json(9), 12, std::move(exporter),
                                   [this, on_report](std::optional<int> pct, const std::string& status, const std::string& msg) {
                                     Report r{pct, status, msg};
                                     {
                                       // The lock covers only the append, so on_report runs
                                       // unlocked and may take time or call back into the
                                       // uploader.
                                       std::lock_guard lock(mutex);
                                       reports.push_back(r);
                                     }
                                     return on_report ? on_report(r) : false;
                                   });
  }
  // True once a report with a final status has arrived. It is polled while the upload may still be
  // adding reports, hence the lock.
  bool ended() {
    std::lock_guard lock(mutex);
    for (const auto& r : reports) {
      if (r.status == "success" || r.status == "failure" || r.status == "cancel") return true;
    }
    return false;
  }
  // Copies the reports other than "export" in their order, so tests can state the later phases
  // without listing the export's steps.
  std::vector<Report> after_export() {
    std::lock_guard lock(mutex);
    std::vector<Report> out;
    for (const auto& r : reports) {
      if (r.status != "export") out.push_back(r);
    }
    return out;
  }
  bool temp_empty() const { return std::filesystem::is_empty(temp.path().toStdString()); }

  // Declared first, so it is built before the servers and destroyed after them.
  velquist::test::LogCapture log{spdlog::level::debug};
  FakeCloudServer cloud;
  HttpServer sink;
  QTemporaryDir temp;
  std::shared_ptr<VantriAPI> api = std::make_shared<VantriAPI>(VantriToken(kToken, "Bearer", 1));
  std::mutex mutex;
  // Guarded by mutex while an upload runs.
  std::vector<Report> reports;
};

TEST_F(VantriUploaderTest, ASessionTravelsInChunksAndIsRegistered) {
  // 2.5 MiB. The expected 40, 80 and 100 percent match chunks of 1 MiB: 1048576 of 2621440 bytes
  // is 40 percent, and the last chunk is half size.
  const std::size_t size = 2621440;
  upload(fake_export(size));
  ASSERT_TRUE(wait_until([&] { return ended(); }, kWait, "upload outcome"));
  EXPECT_EQ(after_export(), (std::vector<Report>{{std::nullopt, "upload", ""},
                                                 {40, "upload", ""},
                                                 {80, "upload", ""},
                                                 {100, "upload", ""},
                                                 {std::nullopt, "register", ""},
                                                 {std::nullopt, "success", ""}}));
  EXPECT_EQ(reports.front(), (Report{10, "export", ""}));

  auto puts = sink.requests();
  // The chunks are pieces of one request body, not requests of their own.
  ASSERT_EQ(puts.size(), 1u);
  EXPECT_EQ(puts[0].method, "PUT");
  EXPECT_EQ(puts[0].target, "/bucket/abc?signature=xyz");
  EXPECT_EQ(puts[0].header("Content-Type"), "application/octet-stream");
  EXPECT_EQ(puts[0].header("Content-Length"), std::to_string(size));
  EXPECT_EQ(puts[0].header("Authorization"), "") << "the pre-signed address gets no token";
  EXPECT_EQ(puts[0].body.size(), size);
  EXPECT_EQ(puts[0].body.substr(0, 9), "\"Interval");

  auto reqs = cloud.requests();
  // First the slot is asked for, then the file is registered. In the form body %5B and %5D are the
  // encoded square brackets.
  ASSERT_EQ(reqs.size(), 2u);
  EXPECT_EQ(reqs[0].path, "/api/v1/logfiles/new");
  EXPECT_EQ(reqs[0].query, "device_id=9&event_id=5");
  EXPECT_EQ(reqs[1].path, "/api/v1/logfiles");
  EXPECT_EQ(reqs[1].body, "logfile%5Bfile_key%5D=key-1&logfile%5Beventdevice_id%5D=33");
  // The final report alone does not show that the upload has finished cleaning up, so the
  // directory is looked at only when the uploader is idle.
  ASSERT_TRUE(VantriUploader::wait_idle(10));
  EXPECT_TRUE(temp_empty()) << "the temporary file is removed";
}

TEST_F(VantriUploaderTest, FailuresEndWithFailureAndNoTemporaryFile) {
  struct Case {
    const char* name;
    std::function<void()> setup;
    SessionExport exporter;
    Report last;
    bool put_sent;
    // Whether the registration was asked for, not whether it succeeded: the refused registration
    // has true here.
    bool registered;
  };
  // The cases fail at different stages, and the last message shows which: the text of an exception
  // passes through unchanged, a refusal by the cloud gives "failure", and the sink's 403 gives an
  // empty message.
  const Case cases[] = {
      {"upload address answers 403", [&] { sink.set_handler([](const HttpRequest&) { return HttpResponse{403, "Forbidden", {}, "<Error>AccessDenied</Error>"}; }); },
       fake_export(5000), {std::nullopt, "failure", ""}, true, false},
      {"empty export", [] {}, fake_export(0), {std::nullopt, "failure", "Cannot export, file is empty"}, false, false},
      {"export fails", [] {}, [](std::int64_t, std::ostream&, const std::function<bool(int)>&) { throw std::runtime_error("DataStore: Cannot export: Interval channel missing from data"); },
       {std::nullopt, "failure", "DataStore: Cannot export: Interval channel missing from data"}, false, false},
      {"no upload slot", [&] { cloud.script("GET", "/api/v1/logfiles/new", FakeCloudServer::Reply::json(403, Json{{"errors", {{"device", {"not yours"}}}}})); },
       fake_export(5000), {std::nullopt, "failure", "failure"}, false, false},
      {"registration refused", [&] { cloud.script("POST", "/api/v1/logfiles", FakeCloudServer::Reply::json(422, Json{{"errors", {{"file_key", {"unknown"}}}}})); },
       fake_export(5000), {std::nullopt, "failure", "failure"}, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Everything a previous case left is reset before setup runs; in the other order the reset
    // would wipe the script or handler the case has just installed.
    reports.clear();
    cloud.clear_requests();
    cloud.clear_scripts();
    sink.set_handler({});
    // The sink's count goes on from case to case, so a PUT is recognised by the difference.
    std::size_t puts_before = sink.request_count();
    c.setup();
    upload(c.exporter);
    ASSERT_TRUE(wait_until([&] { return ended(); }, kWait, c.name));
    EXPECT_EQ(after_export().back(), c.last);
    ASSERT_TRUE(VantriUploader::wait_idle(10));
    EXPECT_EQ(sink.request_count() > puts_before, c.put_sent);
    // Only the exact path counts: the slot request to /api/v1/logfiles/new is also made in cases
    // that expect 0.
    EXPECT_EQ(cloud.count("/api/v1/logfiles"), c.registered ? 1u : 0u);
    EXPECT_TRUE(temp_empty());
  }
}

TEST_F(VantriUploaderTest, ACancelEndsWithCancelAtTheNextCheck) {
  // During the export: the export stops at its next report and nothing is sent.
  upload(fake_export(5000), [](const Report& r) {
    // The callback itself still answers false, so the stop comes from the cancel call alone.
    if (r.status == "export" && r.pct == 30) VantriUploader::cancel_vantri_upload();
    return false;
  });
  ASSERT_TRUE(wait_until([&] { return ended(); }, kWait, "cancelled export"));
  EXPECT_EQ(reports.back(), (Report{100, "cancel", ""}));
  std::vector<int> export_pcts;
  for (const auto& r : reports) {
    if (r.status == "export") export_pcts.push_back(*r.pct);
  }
  // The cancel made while the 30 % report is handled is that report's answer: the export stops there.
  EXPECT_EQ(export_pcts, (std::vector<int>{10, 20, 30, -1}));
  ASSERT_TRUE(VantriUploader::wait_idle(10));
  EXPECT_EQ(sink.request_count(), 0u);
  EXPECT_TRUE(temp_empty());

  // During the transfer: after the current chunk; nothing is registered.
  reports.clear();
  // 64 KiB of 1 MiB is 6.25 percent, so the fourth of 16 chunks reaches 25 and the cancel falls
  // well before the end.
  VantriUploader::options().chunk_size = 64 * 1024;
  upload(fake_export(1 << 20), [](const Report& r) {
    // The first upload report has no percentage, so pct is tested before it is read.
    if (r.status == "upload" && r.pct && *r.pct >= 25) VantriUploader::cancel_vantri_upload();
    return false;
  });
  ASSERT_TRUE(wait_until([&] { return ended(); }, kWait, "cancelled transfer"));
  EXPECT_EQ(reports.back(), (Report{100, "cancel", ""}));
  for (const auto& r : reports) EXPECT_NE(r.status, "register");
  ASSERT_TRUE(VantriUploader::wait_idle(10));
  EXPECT_EQ(cloud.count("/api/v1/logfiles"), 0u);
  EXPECT_TRUE(temp_empty());

  // A new upload has its own token: the earlier cancel does not reach it.
  reports.clear();
  upload(fake_export(1000));
  ASSERT_TRUE(wait_until([&] { return ended(); }, kWait, "fresh upload"));
  EXPECT_EQ(reports.back(), (Report{std::nullopt, "success", ""}));
}

TEST_F(VantriUploaderTest, ASilentUploadAddressTimesOut) {
  VantriUploader::options().put_inactivity_timeout = 0.3;
  // Shared with the handler, so the mutex lives as long as the handler does, even past the end of
  // the test body.
  auto gate = std::make_shared<std::mutex>();
  gate->lock();
  sink.set_handler([gate](const HttpRequest&) {
    std::lock_guard hold(*gate);  // answers only when the test lets it
    return HttpResponse{};
  });
  upload(fake_export(5000));
  ASSERT_TRUE(wait_until([&] { return ended(); }, kWait, "time-out"));
  // Lets the blocked handler finish before the sink is destroyed.
  gate->unlock();
  Report last = after_export().back();
  EXPECT_EQ(last.status, "failure");
  EXPECT_NE(last.message.find("Upload failed"), std::string::npos) << last.message;
  EXPECT_EQ(cloud.count("/api/v1/logfiles"), 0u);
}

}  // namespace vantri_uploader_test
