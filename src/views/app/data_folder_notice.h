#pragma once
// What cannot be saved because this user may only read the data folder, said in one notice. The tracks,
// the presets, the session store and the preferences each find out on their own, at moments of their
// own at start (the store opens on a worker, the preferences fail at their first save), and each would
// name the folder with what to do: four notices of one cause, lying over the screen for half a minute.
// Told here, each one joins the one notice about the folder (a state notice, DATA_FOLDER_NOTICE): shown
// or waiting, it takes the newer text naming everything told so far. What cannot be saved for another
// reason (a store elsewhere, a catalogue folder of its own made read-only) is not this cause: tell()
// answers false and the caller says it as before. Any thread.
#include "views/app/app_notices.h"

#include <mutex>
#include <set>
#include <string>

namespace velquist {

class DataFolderNotice {
 public:
  static constexpr const char* DATA_FOLDER_NOTICE = "data-folder";
  // In the order the notice names them.
  enum class Part { Tracks, Presets, Sessions, Preferences };

  DataFolderNotice(AppNotices& notices, std::string folder) : notices_(notices), folder_(std::move(folder)) {}

  // `part`, kept at `where` (a folder or file), cannot be saved. When `where` lies in the data folder and
  // this user may only read the data folder, the notice about the folder names it and true is returned;
  // otherwise nothing is said.
  bool tell(Part part, const std::string& where);
  // Whether `where` lies in the data folder and this user may only read the folder: what cannot be saved
  // there is the folder's doing.
  bool explains(const std::string& where) const;
  // `part` was saved again (the folder was made writable meanwhile): the notice, shown or waiting, goes.
  void saved_again(Part part);

  // The notice's text for these parts of the folder.
  static std::string text(const std::string& folder, const std::set<Part>& parts);
  // Whether this user (as this thread may: effective ids and privileges) may only read the folder.
  static bool read_only(const std::string& folder);

 private:
  AppNotices& notices_;
  const std::string folder_;
  std::mutex mutex_;
  std::set<Part> told_;
};

}  // namespace velquist
