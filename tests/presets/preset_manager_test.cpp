/*
 * Drives a preset catalogue from start-up to refresh against a fake cloud server and temporary
 * folders, then checks files on disk, requests made, log lines and error texts. An operation
 * reports through the callbacks of an Outcome on a worker, so the test thread waits for the
 * manager to go idle before it reads the result. The fixture holds the server, the log capture and
 * the folders, and a manager built on them sees whatever preset files a test wrote beforehand. The
 * last test needs none of this and checks how a single preset record is parsed and compared.
 */
#include "presets/preset_manager.h"

#include "support/fake_cloud_server.h"
#include "support/log_capture.h"
#include "support/wait.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <set>

using namespace velquist;
using velquist::test::FakeCloudServer;
namespace fs = std::filesystem;

namespace preset_manager_test {

// A file that cannot be opened reads as an empty string, so a missing file shows up as a failed
// comparison and not as an exception.
std::string read_bytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The temporary stream is closed at the end of its statement, so the bytes are in the file before
// the caller resizes it or starts a manager on the folder.
void write_bytes(const fs::path& p, const std::string& bytes) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << bytes;
}

// Runs one operation and waits for its callback on the worker.
struct Outcome {
  // Set last by both end callbacks, after ok or error is written. A thread that sees true here may
  // therefore read the other fields without a lock.
  std::atomic<bool> done{false};
  bool ok = false;
  std::string error;
  std::vector<std::tuple<std::optional<int>, std::optional<int>, std::optional<std::string>>> progress;
  // The callbacks capture this, so the Outcome has to stay alive and in place until the operation
  // has ended; the helpers below see to it with wait_idle().
  PresetManager::ProgressCallback on_progress() {
    return [this](std::optional<int> c, std::optional<int> t, std::optional<std::string> m) { progress.emplace_back(c, t, m); };
  }
  PresetManager::SuccessCallback on_success() {
    return [this] {
      // Must come before done, which is what publishes it to the waiting thread.
      ok = true;
      done = true;
    };
  }
  PresetManager::FailCallback on_fail() {
    return [this](const std::string& e) {
      error = e;
      done = true;
    };
  }
};

class PresetManagerTest : public ::testing::Test {
 protected:
  // Fills in the server's list address only when the test gave none, and takes the options by
  // value so the caller's copy stays as it was.
  std::unique_ptr<PresetManager> make(PresetManagerOptions options = {}) {
    if (options.list_url.empty()) options.list_url = cloud.base_url() + "/api/v1/mappings";
    // Overrides whatever the caller passed: the tests that let the service fail go through real
    // retries, and a longer delay would only slow them down.
    options.retry_delay = 0.01;
    return std::make_unique<PresetManager>(data.path().toStdString(), base.path().toStdString(), options);
  }
  // An ASSERT inside a helper leaves the helper, not the test, which is why callers still check
  // o.ok themselves. Waiting comes first, since done is not yet set while the worker is busy.
  void init(PresetManager& m, Outcome& o) {
    m.init(o.on_progress(), o.on_success(), o.on_fail());
    m.wait_idle();
    ASSERT_TRUE(o.done);
  }
  void refresh(PresetManager& m, Outcome& o) {
    m.refresh(o.on_progress(), o.on_success(), o.on_fail());
    m.wait_idle();
    ASSERT_TRUE(o.done);
  }
  fs::path presets_dir() const { return fs::path(data.path().toStdString()) / "presets"; }
  // Builds a list entry in the shape the service gives. The updated text is what a later refresh
  // compares, so a test changes it to make a preset count as changed.
  Json mapping(int id, const std::string& updated, const std::string& type = "analog", const std::string& image = "") const {
    Json m{{"id", id}, {"URI", cloud.base_url() + "/api/v1/mappings/" + std::to_string(id)}, {"name", "Preset " + std::to_string(id)},
           {"mapping", {{"nm", "Ch" + std::to_string(id)}}}, {"mapping_type", type}, {"updated", updated}, {"created", "2024-01-01"}};
    // No image becomes a JSON null and not an empty string, so the key is present either way.
    m["image_url"] = image.empty() ? Json(nullptr) : Json(image);
    return m;
  }

  // Belongs to the fixture, so the captured text starts afresh with each test but adds up over the
  // cases of a loop inside one.
  velquist::test::LogCapture log{spdlog::level::debug};
  FakeCloudServer cloud;
  QTemporaryDir data;
  QTemporaryDir base;
};

TEST_F(PresetManagerTest, FirstStartUnpacksTheDefaultArchiveAndLoadsEveryPreset) {
  fs::remove_all(presets_dir());
  auto m = make();
  EXPECT_TRUE(fs::is_directory(presets_dir())) << "the folder is created with its parents";
  Outcome o;
  init(*m, o);
  ASSERT_TRUE(o.ok) << o.error;
  EXPECT_TRUE(log.contains_text("PresetManager: No presets found; loading defaults"));

  // The types are gathered into a set and compared as a whole, so a missing type and an unexpected
  // one both fail. There may be more presets than the twelve types, as analog alone has three.
  const std::set<std::string> every_type = {"LGX", "LGT", "VLK", "analog", "can", "obd2", "Script", "analog_gauge",
                                            "digital_gauge", "linear_gauge", "vq_dash", "vq_analysis"};
  std::set<std::string> types;
  auto all = m->presets();
  ASSERT_GE(all.size(), every_type.size());
  for (const auto& p : all) {
    ASSERT_TRUE(p.mapping_type);
    types.insert(*p.mapping_type);
    EXPECT_FALSE(p.name.empty());
    EXPECT_TRUE(p.mapping.is_object()) << p.mapping_id;
    ASSERT_TRUE(p.local_image_path) << p.mapping_id;
    // Compares the eight signature bytes of a PNG. The length is given explicitly, and substr(0,
    // 8) also works on a file shorter than that.
    EXPECT_EQ(read_bytes(*p.local_image_path).substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8)) << "a drawn preview";
  }
  EXPECT_EQ(types, every_type);
  for (const char* family : {"LGX", "LGT", "VLK"}) {
    // Each result pairs the preset's id with the preset, so first is the id and second the record.
    auto configs = m->get_presets_by_type(family);
    ASSERT_EQ(configs.size(), 1u) << family;
    EXPECT_TRUE(configs[0].second.mapping.contains("lgxCfg")) << "a whole configuration document";
  }
  auto script = m->get_presets_by_type("Script");
  ASSERT_FALSE(script.empty());
  EXPECT_TRUE(script[0].second.mapping["scriptCfg"]["data"].is_string());
  EXPECT_TRUE(m->get_presets_by_type("can")[0].second.mapping["chans"].is_array());
  EXPECT_TRUE(m->get_presets_by_type("obd2")[0].second.mapping["pids"].is_array());
  auto analog = m->get_presets_by_type("analog");
  ASSERT_EQ(analog.size(), 3u);
  EXPECT_LT(analog[0].first, analog[1].first) << "files load in name order";
  EXPECT_EQ(m->get_preset_by_id(analog[0].first)->name, analog[0].second.name);
  EXPECT_FALSE(m->get_preset_by_id(424242));
  EXPECT_TRUE(m->get_presets_by_type("nothing").empty());
  // Loading reports progress once for each preset, and the last report carries the full count as
  // its total.
  EXPECT_EQ(o.progress.size(), all.size());
  EXPECT_EQ(std::get<1>(o.progress.back()), static_cast<int>(all.size()));
}

// A presets folder that cannot be made (a data folder this user may only read; here a file in its place):
// the catalogue offers the built-in presets all the same, from a folder of its own that goes with it, and
// saves nothing: a refresh asks the service nothing and says why.
TEST_F(PresetManagerTest, AFolderThatCannotBeMadeOffersTheBuiltInPresetsAndSavesNone) {
  const fs::path in_the_way = fs::path(data.path().toStdString()) / "in-the-way";
  // A plain file where a parent folder is needed makes the creation fail for any user, while a
  // folder with its write permission removed would not stop root.
  write_bytes(in_the_way, "a file");
  // make() would put the manager on the usable data folder, so the options and the manager are
  // built by hand here.
  PresetManagerOptions options;
  options.list_url = cloud.base_url() + "/api/v1/mappings";
  auto m = std::make_unique<PresetManager>(in_the_way.string(), base.path().toStdString(), options);
  EXPECT_NE(m->read_only_reason().find("cannot create " + (in_the_way / "presets").string() + ": "), std::string::npos)
      << m->read_only_reason();
  Outcome loaded;
  init(*m, loaded);
  ASSERT_TRUE(loaded.ok) << loaded.error;
  ASSERT_EQ(m->get_presets_by_type("analog").size(), 3u) << "the built-in presets";
  // Copied now because the manager is destroyed before the folder is looked for again.
  const fs::path stand_in = m->presets_user_dir();
  for (const auto& p : m->presets()) {
    ASSERT_TRUE(p.local_image_path);
    EXPECT_TRUE(fs::is_regular_file(*p.local_image_path)) << "a preview to show";
  }

  Outcome refreshed;
  refresh(*m, refreshed);
  EXPECT_FALSE(refreshed.ok);
  EXPECT_EQ(refreshed.error, PresetManager::not_saved_toast(m->read_only_reason()));
  // The refusal has to come before the first request, not after a list has been read that could
  // not be stored.
  EXPECT_EQ(cloud.count("/api/v1/mappings"), 0u);
  m.reset();
  EXPECT_FALSE(fs::exists(stand_in)) << "nothing left behind";
  EXPECT_TRUE(fs::is_regular_file(in_the_way));
}

// One bad file must not cost the others: the good presets load, and the operation still ends in
// failure with the first error. A folder that already exists, even with nothing but an image in
// it, does not get the defaults unpacked into it.
TEST_F(PresetManagerTest, LoadingKeepsWhatItCanRead) {
  struct Case {
    const char* name;
    std::map<std::string, std::string> files;
    // For the corrupt case this is 2: files 1 and 3 load, the latter with its id given as the text
    // "3", while broken JSON, a null and an object without an id are left out.
    std::size_t loaded;
    bool fails;
  };
  const Case cases[] = {
      {"only images: nothing unpacked, nothing loaded", {{"7.png", "img"}}, 0, false},
      {"a corrupt file among good ones", {{"1.json", R"({"id": 1, "name": "A", "mapping_type": "can"})"},
                                          {"2.json", "{not json"},
                                          {"3.json", R"({"id": "3", "name": "C"})"},
                                          {"4.json", "null"},
                                          {"5.json", R"({"name": "no id"})"}},
       2, true},
      {"a file nested too deep to be a preset",
       {{"1.json", R"({"id": 1, "name": "A", "mapping_type": "can"})"},
        {"2.json", R"({"id": 2, "mapping": )" + std::string(100000, '[') + std::string(100000, ']') + R"(, "name": "B"})"},
        {"3.json", R"({"id": 3, "name": "C", "mapping_type": "can"})"}},
       2, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one data folder, so the files of the case before have to go first.
    fs::remove_all(presets_dir());
    for (const auto& [name, bytes] : c.files) write_bytes(presets_dir() / name, bytes);
    auto m = make();
    Outcome o;
    init(*m, o);
    EXPECT_EQ(m->presets().size(), c.loaded);
    EXPECT_EQ(!o.ok, c.fails) << o.error;
    if (c.fails) {
      // Files are read in name order, so in both failing cases 2.json is the first to go wrong,
      // ahead of 4.json and 5.json.
      EXPECT_NE(o.error.find("2.json"), std::string::npos) << "the first error: " << o.error;
    }
  }
  // Checked after the loop, so it covers all the cases at once.
  EXPECT_FALSE(log.contains_text("loading defaults"));
  EXPECT_TRUE(log.contains_text("PresetManager: failed to read preset file 2.json;"));
}

// A missing archive is no failure of the start: the operation succeeds with an empty catalogue,
// and the log names the path that was tried.
TEST_F(PresetManagerTest, AMissingArchiveIsLoggedAndStartUpGoesOn) {
  PresetManagerOptions o;
  // The base folder is a new, empty temporary one, so this path does not exist.
  o.default_archive = (fs::path(base.path().toStdString()) / "defaults/default_mappings.zip").string();
  auto m = make(o);
  Outcome out;
  init(*m, out);
  EXPECT_TRUE(out.ok);
  EXPECT_TRUE(m->presets().empty());
  EXPECT_TRUE(log.contains_text("PresetManager: Could not load default presets: " + o.default_archive));
}

TEST_F(PresetManagerTest, RefreshFetchesEverythingOnceAndLaterOnlyWhatChanged) {
  const std::string png = std::string("\x89PNG\r\n\x1a\n", 8) + "-one";
  cloud.set_file("/images/1.png", png);
  // The trailing 3 is the page size: four mappings then need two list reads, from start=0 and
  // start=3. The four image addresses cover a PNG, a JPEG, a scheme that is not fetched and an
  // extension that is not kept.
  cloud.set_mappings({mapping(1, "u1", "analog", cloud.base_url() + "/images/1.png"),
                      mapping(2, "u1", "can", cloud.base_url() + "/images/2.jpg"),
                      mapping(3, "u1", "obd2", "file:///etc/passwd.png"),
                      mapping(4, "u1", "Script", cloud.base_url() + "/images/4.gif")},
                     3);
  const std::string jpeg = std::string("\xff\xd8\xff", 3) + "-two";
  cloud.set_file("/images/2.jpg", jpeg, "image/jpeg");
  fs::remove_all(presets_dir());
  PresetManagerOptions none;
  // With no defaults to unpack the catalogue stays empty, which makes the refresh ask for the
  // whole list with expand=1 and not for single mappings.
  none.default_archive = "/nonexistent/default_mappings.zip";
  auto m = make(none);
  Outcome first;
  refresh(*m, first);
  ASSERT_TRUE(first.ok) << first.error;
  EXPECT_EQ(std::get<2>(first.progress.front()), "Fetching list of Presets...");
  EXPECT_TRUE(log.contains_text("PresetManager: No presets found locally, fetching all presets"));
  ASSERT_EQ(m->presets().size(), 4u);
  EXPECT_EQ(read_bytes(presets_dir() / "1.png"), png);
  EXPECT_EQ(read_bytes(presets_dir() / "2.jpg"), jpeg);
  EXPECT_FALSE(fs::exists(presets_dir() / "3.png")) << "only http(s) previews are fetched";
  // The path follows from the id and the extension in the address alone, so it is set even though
  // no file was stored there.
  EXPECT_EQ(m->get_preset_by_id(3)->local_image_path, (presets_dir() / "3.png").string());
  EXPECT_FALSE(m->get_preset_by_id(4)->local_image_path) << "neither .png nor .jpg";
  // The file form: sorted keys, two-space indent, every key, ASCII.
  std::string file = read_bytes(presets_dir() / "1.json");
  // Capitals sort before small letters, so URI leads. The twelve characters are the brace, the
  // newline, two spaces, the quoted key, the colon, a space and the opening quote of the value.
  EXPECT_EQ(file.substr(0, 12), "{\n  \"URI\": \"");
  Json stored = Json::parse(file);
  std::vector<std::string> keys;
  for (const auto& [k, v] : stored.items()) keys.push_back(k);
  // The keys mapping_type_id, more_info_url and notes are not set by mapping(), yet the stored
  // file has them.
  EXPECT_EQ(keys, (std::vector<std::string>{"URI", "created", "id", "image_url", "mapping", "mapping_type", "mapping_type_id",
                                             "more_info_url", "name", "notes", "updated"}));
  auto reqs = cloud.requests();
  ASSERT_GE(reqs.size(), 2u);
  EXPECT_EQ(reqs[0].query, "start=0&per_page=100&expand=1");
  EXPECT_EQ(reqs[1].query, "start=3&per_page=3&expand=1") << "the next page as the service gave it";
  EXPECT_EQ(reqs[0].header("Accept"), "application/json");
  EXPECT_EQ(reqs[0].header("Authorization"), "") << "read without credentials";
  for (const auto& r : reqs) {
    if (r.path.rfind("/images/", 0) == 0) {
      EXPECT_EQ(r.header("User-Agent"), "QRX mapping builder");
    }
  }

  // Later: 2 changed (even a format difference counts), 5 is new, 1 is gone from the list.
  cloud.set_mappings({mapping(2, "u2", "can", cloud.base_url() + "/images/2.jpg"), mapping(3, "u1", "obd2"),
                      mapping(4, "u1", "Script"), mapping(5, "u1", "analog")});
  // Without this the requests of the first refresh would still be in the list compared below.
  cloud.clear_requests();
  Outcome second;
  refresh(*m, second);
  ASSERT_TRUE(second.ok) << second.error;
  EXPECT_TRUE(log.contains_text("PresetManager: existing preset changed: 2"));
  EXPECT_TRUE(log.contains_text("PresetManager: new preset detected: 5"));
  std::vector<std::string> paths;
  for (const auto& r : cloud.requests()) paths.push_back(r.path + (r.query.empty() ? "" : "?" + r.query));
  // The list is now read without expand, and only mappings 2 and 5 are fetched. Mappings 3 and 4
  // have lost their image addresses as well, but their updated text is still "u1", and that is
  // what decides.
  EXPECT_EQ(paths, (std::vector<std::string>{"/api/v1/mappings?start=0&per_page=100", "/api/v1/mappings/2", "/images/2.jpg",
                                             "/api/v1/mappings/5"}));
  EXPECT_EQ(m->get_preset_by_id(2)->updated, "u2");
  EXPECT_TRUE(m->get_preset_by_id(1)) << "a preset the service removed stays";
  EXPECT_TRUE(fs::exists(presets_dir() / "1.json"));
  // Four from the first refresh plus the new one; mapping 1 still counts.
  EXPECT_EQ(m->presets().size(), 5u);
}

// A catalogue names the previews; what it serves is kept only as the image its address names, within a
// size for each and a total for all of them, what is on disk already included.
TEST_F(PresetManagerTest, PreviewsAreKeptOnlyAsTheImagesTheyClaimWithinTheirBounds) {
  const std::string png_magic("\x89PNG\r\n\x1a\n", 8);
  const std::string jpeg_magic("\xff\xd8\xff", 3);
  // The size must be no less than the length of the signature, or the unsigned subtraction wraps
  // round.
  auto image = [](const std::string& magic, std::size_t size) { return magic + std::string(size - magic.size(), 'i'); };
  fs::remove_all(presets_dir());
  write_bytes(presets_dir() / "9.png", image(png_magic, 1000));  // an earlier preview, counted in the total
  struct Case {
    int id;
    const char* name;
    std::string ext;
    std::string bytes;
    bool kept;
  };
  // The order matters for the total of 2048: 1000 bytes on disk plus 400 and 400 make 1800, the
  // refused ones add nothing, and the last 400 would make 2200. The 1500 bytes of case 5 are above
  // the 1024 allowed for one image.
  const std::vector<Case> cases = {
      {1, "a PNG", ".png", image(png_magic, 400), true},
      {2, "a JPEG", ".jpg", image(jpeg_magic, 400), true},
      {3, "a JPEG named .png", ".png", image(jpeg_magic, 400), false},
      {4, "an HTML page named .jpg", ".jpg", "<html><body>not found</body></html>", false},
      {5, "a PNG above the size of one", ".png", image(png_magic, 1500), false},
      {6, "a PNG past the total", ".png", image(png_magic, 400), false},
  };
  std::vector<Json> list;
  for (const auto& c : cases) {
    const std::string path = "/images/" + std::to_string(c.id) + c.ext;
    cloud.set_file(path, c.bytes, c.ext == ".png" ? "image/png" : "image/jpeg");
    list.push_back(mapping(c.id, "u1", "analog", cloud.base_url() + path));
  }
  cloud.set_mappings(list);
  PresetManagerOptions options;
  options.default_archive = "/nonexistent/default_mappings.zip";
  options.previews.image = 1024;
  options.previews.total = 2048;
  auto m = make(options);
  Outcome o;
  refresh(*m, o);
  ASSERT_TRUE(o.ok) << "a refused preview fails no refresh: " << o.error;
  EXPECT_EQ(m->presets().size(), cases.size()) << "every preset is kept, with or without its preview";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path file = presets_dir() / (std::to_string(c.id) + c.ext);
    EXPECT_EQ(fs::exists(file), c.kept);
    if (c.kept) {
      EXPECT_EQ(read_bytes(file), c.bytes);
    }
  }
  // One line for each of cases 3 to 6.
  EXPECT_EQ(log.count_containing("PresetManager: not keeping the preview"), 4u);

  // A new preview in place of an old one counts only what it adds: 1000 + 600 + 400 on disk then.
  cloud.set_file("/images/1.png", image(png_magic, 600), "image/png");
  // Only this entry counts as changed, so the second refresh fetches mapping 1 and its image and
  // leaves the others alone.
  list[0]["updated"] = "u2";
  cloud.set_mappings(list);
  Outcome again;
  refresh(*m, again);
  ASSERT_TRUE(again.ok) << again.error;
  // The new file brings the folder to 2000 bytes. Were the old 400 counted as well, it would come
  // to 2400, past the limit, and the old preview would have stayed.
  EXPECT_EQ(fs::file_size(presets_dir() / "1.png"), 600u);
}

// Once the previews have taken their room, none is fetched any more: a catalogue of thousands would
// otherwise be downloaded whole to be thrown away. The marker is the request for the last mapping, which
// comes after every preview that could have been asked for.
TEST_F(PresetManagerTest, NoPreviewIsFetchedOnceTheirRoomIsGone) {
  const std::string png = std::string("\x89PNG\r\n\x1a\n", 8) + std::string(100, 'i');
  // A stored preset keeps the defaults from being unpacked and makes the refresh fetch the new
  // mappings one by one, which puts them in the request list as separate entries.
  write_bytes(presets_dir() / "50.json", R"({"id": 50, "name": "Kept", "updated": "old"})");
  // An earlier preview that takes the whole room (a sparse file: its size is what counts).
  write_bytes(presets_dir() / "50.png", "");
  fs::resize_file(presets_dir() / "50.png", 1 << 20);
  std::vector<Json> list;
  for (int id = 1; id <= 3; ++id) {
    cloud.set_file("/images/" + std::to_string(id) + ".png", png);
    list.push_back(mapping(id, "u1", "analog", cloud.base_url() + "/images/" + std::to_string(id) + ".png"));
  }
  list.push_back(mapping(4, "u1"));  // no preview: the marker
  cloud.set_mappings(list);
  PresetManagerOptions options;
  // Exactly the size of 50.png, so no room is left from the start.
  options.previews.total = 1 << 20;
  auto m = make(options);
  Outcome loaded;
  init(*m, loaded);
  Outcome o;
  refresh(*m, o);
  ASSERT_TRUE(o.ok) << o.error;
  std::vector<std::string> paths;
  for (const auto& r : cloud.requests()) paths.push_back(r.path);
  // A fetched preview would appear as an /images/ path right after its mapping, so the exact list
  // shows that none was asked for.
  EXPECT_EQ(paths, (std::vector<std::string>{"/api/v1/mappings", "/api/v1/mappings/1", "/api/v1/mappings/2",
                                             "/api/v1/mappings/3", "/api/v1/mappings/4"}));
  EXPECT_EQ(m->presets().size(), 5u) << "the presets are kept without their previews";
  EXPECT_EQ(log.count_containing("no more previews are fetched"), 1u) << "said once, not once a preset";
}

// A preview larger than the room left is cut off there, whether its Content-Length says so at once or
// its bytes say so as they come: the server sends far less than the whole.
TEST_F(PresetManagerTest, APreviewLargerThanTheRoomLeftIsCutOffEarly) {
  // 24 MiB against 256 KiB of room, so a transfer that is cut off is easy to tell from one that
  // ran to its end.
  constexpr std::size_t kWhole = std::size_t{24} << 20;
  const std::string png = std::string("\x89PNG\r\n\x1a\n", 8) + std::string(kWhole - 8, 'i');
  cloud.set_file("/images/1.png", png);
  FakeCloudServer::Reply until_close;
  until_close.body = png;
  until_close.content_type = "image/png";
  until_close.until_close = true;
  cloud.script("GET", "/images/2.png", until_close);
  cloud.set_mappings({mapping(1, "u1", "analog", cloud.base_url() + "/images/1.png"),
                      mapping(2, "u1", "analog", cloud.base_url() + "/images/2.png")});
  fs::remove_all(presets_dir());
  // resize_file needs an existing file, so an empty one is made first and grown below to the total
  // less 256 KiB.
  write_bytes(presets_dir() / "9.png", "");
  PresetManagerOptions options;
  options.default_archive = "/nonexistent/default_mappings.zip";
  options.previews.image = std::int64_t{64} << 20;  // each preview may be this large: the room is what binds
  options.previews.total = std::int64_t{64} << 20;
  fs::resize_file(presets_dir() / "9.png", static_cast<std::uintmax_t>(options.previews.total - (256 << 10)));
  auto m = make(options);
  Outcome o;
  refresh(*m, o);
  ASSERT_TRUE(o.ok) << o.error;
  for (const char* path : {"/images/1.png", "/images/2.png"}) {
    SCOPED_TRACE(path);
    std::optional<std::size_t> sent;
    // The server may notice the closed connection only after the refresh has ended, so the count
    // is waited for and not read at once.
    ASSERT_TRUE(velquist::test::wait_until([&] { return (sent = cloud.bytes_sent(path)).has_value(); },
                                           std::chrono::seconds(20), "the preview's connection closed"));
    // A loose limit on purpose: bytes lying in socket buffers count as sent although the client
    // never read them.
    EXPECT_LT(*sent, kWhole / 2);
  }
  EXPECT_FALSE(fs::exists(presets_dir() / "1.png"));
  EXPECT_FALSE(fs::exists(presets_dir() / "2.png"));
  EXPECT_EQ(log.count_containing("left of the previews' room"), 2u);
}

TEST_F(PresetManagerTest, RefreshFailuresKeepWhatWasThere) {
  write_bytes(presets_dir() / "9.json", R"({"id": 9, "name": "Kept", "updated": "old"})");
  struct Case {
    const char* name;
    // Held back as a function because scripting a reply acts on the shared server at once; it has
    // to run in its own case, after the scripts of the one before are cleared.
    std::function<void()> setup;
    std::string error_part;
    // A 503 is tried three times in all, while a reply that arrives but has the wrong content is
    // not asked for again.
    std::size_t list_reads;
  };
  const Case cases[] = {
      {"first page without total", [&] { cloud.script("GET", "/api/v1/mappings", FakeCloudServer::Reply::json(200, Json{{"mappings", Json::array()}})); },
       "without a total", 1},
      {"service down three times", [&] { cloud.script("GET", "/api/v1/mappings", FakeCloudServer::Reply::json(503, Json::object())); },
       "Error reading json doc from: " + cloud.base_url() + "/api/v1/mappings?start=0&per_page=100", 3},
      {"single mapping reply without mapping", [&] {
         // Mapping 10 is not stored locally, so the refresh fetches it by itself and meets the
         // scripted reply, which has no mapping in it.
         cloud.set_mappings({mapping(10, "u1")});
         cloud.script("GET", "/api/v1/mappings/10", FakeCloudServer::Reply::json(200, Json{{"preset", Json::object()}}));
       }, "No mapping", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A scripted reply keeps answering, as the three failed reads show, so it would otherwise
    // spill into the next case.
    cloud.clear_scripts();
    cloud.clear_requests();
    c.setup();
    auto m = make();
    Outcome loaded;
    init(*m, loaded);
    Outcome o;
    refresh(*m, o);
    EXPECT_FALSE(o.ok);
    EXPECT_NE(o.error.find(c.error_part), std::string::npos) << o.error;
    // The stored preset is still served from memory after the failed refresh.
    EXPECT_EQ(m->get_preset_by_id(9)->name, "Kept");
    EXPECT_EQ(cloud.count("/api/v1/mappings"), c.list_reads);
  }
}

// A later page without mappings is treated as the end of the list and not as an error, unlike a
// first page without a total. What arrived is kept, and the shortfall of 1 against 5 is logged.
TEST_F(PresetManagerTest, APageWithoutMappingsEndsThePaging) {
  fs::remove_all(presets_dir());
  cloud.script("GET", "/api/v1/mappings", FakeCloudServer::Reply::json(
      200, Json{{"total", 5}, {"mappings", {mapping(1, "u")}}, {"nextURI", cloud.base_url() + "/api/v1/page2"}}));
  cloud.script("GET", "/api/v1/page2", FakeCloudServer::Reply::json(200, Json{{"oops", true}}));
  PresetManagerOptions none;
  none.default_archive = "/nonexistent/default_mappings.zip";
  auto m = make(none);
  Outcome o;
  refresh(*m, o);
  EXPECT_TRUE(o.ok) << o.error;
  EXPECT_EQ(m->presets().size(), 1u);
  EXPECT_TRUE(log.contains_text("PresetManager: the list announced 5 mappings but 1 arrived"));
}

TEST(PresetRecord, ImageExtensionAndIds) {
  struct Case {
    std::optional<std::string> url;
    std::optional<std::string> ext;
  };
  // The test looks at the end of the whole address, query included, so a.jpg?x=.png counts as
  // .png.
  const Case cases[] = {{"http://127.0.0.1/a.jpg?x=.png", ".png"}, {"http://127.0.0.1/a.jpg", ".jpg"},
                        {"http://127.0.0.1/a.gif", std::nullopt}, {std::nullopt, std::nullopt}};
  for (const auto& c : cases) EXPECT_EQ(Preset::image_extension(c.url), c.ext) << c.url.value_or("none");
  // An id may be a number or a text holding one, but the text has to be a number throughout: "12a"
  // is refused and not read as 12.
  EXPECT_EQ(Preset::from_json(Json{{"id", "12"}}).mapping_id, 12);
  EXPECT_EQ(Preset::from_json(Json{{"id", 12.0}}).name, "");
  EXPECT_THROW(Preset::from_json(Json{{"id", "12a"}}), std::invalid_argument);
  EXPECT_THROW(Preset::from_json(Json{{"name", "x"}}), std::invalid_argument);
  // Equality does not look at the name: same id, different name, still equal.
  EXPECT_EQ(Preset::from_json(Json{{"id", 1}}), Preset::from_json(Json{{"id", 1}, {"name", "other"}}));
}

}  // namespace preset_manager_test
