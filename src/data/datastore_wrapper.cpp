/*
 * Answers video lookups with JSON objects of a url and a time offset, built by one shared helper.
 * The analysis side starts from the session's stored links and, given both camera and width,
 * searches the videos directory for a matching copy. The dashboard side consults only the camera
 * preference.
 */
#include "data/datastore_wrapper.h"

#include "datastore/caching_analysis_datastore.h"
#include "settings/camera_urls.h"
#include "settings/system_settings.h"
#include "video/video_transcoder.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace velquist {

namespace {

Json video_answer(const std::string& url, double offset) { return Json{{"url", url}, {"time offset", offset}}; }

}  // namespace

int transcoded_height_for_width(int width) {
  const video::VideoSize* best = nullptr;
  for (const auto& size : video::RESOLUTIONS) {
    // The strict comparison keeps the earlier entry on a tie: with widths 1280 and 640 listed, 960
    // is 320 from both and the first listed wins. The table must not be empty, since best is
    // dereferenced below.
    if (!best || std::abs(size.width - width) < std::abs(best->width - width)) best = &size;
  }
  return best->height;
}

Json AnalysisDatastore::get_video_data(std::optional<std::int64_t> session_id, std::optional<int> camera,
                                       std::optional<int> width) {
  if (!session_id || !data_source) return nullptr;
  // The qualified name calls DataStore's own version, bypassing any override in the caching class.
  const VideoLinks links = data_source->DataStore::get_video_data(*session_id);
  if (!camera || !width) {
    Json out = Json::object();
    for (const auto& [position, link] : links) out[std::to_string(position)] = video_answer(link.url, link.time_offset);
    return out;
  }
  Json answer = video_answer("", 0);
  // Numbers become text because the parts of a matched file name are compared as strings.
  const std::string height = std::to_string(transcoded_height_for_width(*width));
  const std::string camera_text = std::to_string(*camera);
  const std::string session_text = std::to_string(*session_id);
  std::error_code ec;
  // With the error code, a directory that cannot be opened yields no entries, and the empty answer
  // stands.
  for (const auto& entry : std::filesystem::directory_iterator(DataStore::get_session_videos_dir(), ec)) {
    // Only the transcoder's own copies: video_<camera>_<session>_<height>p.mp4, nothing else that splits alike.
    const auto name = video::match_transcoded_video_name(entry.path().filename().string());
    if (!name || name->camera != camera_text || name->session != session_text || name->height != height) continue;
    const auto link = links.find(*camera);
    answer = video_answer(entry.path().string(), link == links.end() ? 0.0 : link->second.time_offset);
    break;
  }
  return answer;
}

std::optional<Session> AnalysisDatastore::get_session(std::int64_t session_id) {
  return data_source ? data_source->get_session_by_id(session_id) : std::nullopt;
}

Json DashboardDatastore::get_video_data(std::optional<std::int64_t>, std::optional<int> camera, std::optional<int>) {
  if (!data_source) return Json::object();
  // The text is not quoted here: it holds the addresses, which may carry credentials.
  const auto urls = parse_camera_urls(data_source->userPrefs().get_dashboard_camera_urls());
  if (!urls) throw std::runtime_error("DashboardDatastore: the camera preference is not readable");
  // Preference entries are keyed by text, so camera 2 is looked up as "2".
  const std::string key = std::to_string(camera.value_or(0));
  for (const auto& [id, url] : *urls) {
    if (id == key) return video_answer(url, 0);
  }
  return Json::object();
}

}  // namespace velquist
