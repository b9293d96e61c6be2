#pragma once
// Where files are saved on the mobile platforms: Android writes into the application's cache first and then
// copies the file into the shared Documents collection; iOS uses the folder above the application's data
// folder. On every other platform the paths pass through unchanged.
#include <QString>

#include <optional>

namespace velquist {

// Android: the shared Documents folder / application title / sub_folder; iOS: the parent of the
// application's data folder / sub_folder; elsewhere no value.
std::optional<QString> get_user_documents_dir(const QString& sub_folder = {});

// Where a file to be saved is written first: Android: the cache folder joined with the file name;
// iOS: the documents folder joined with the file name; elsewhere selection_path unchanged.
QString update_selection_for_platform(const QString& selection_path, const QString& file_name);

// After the file was written: on Android it is copied into the shared Documents collection under
// sub_folder/file name, the cache copy is removed and the public copy's path returned (the cache copy is
// kept and the error thrown when copying fails); elsewhere file_path unchanged.
QString post_process_file_for_platform(const QString& file_path, const QString& sub_folder);

// Where a chosen file will end up, to test whether it exists already: Android: the documents folder of
// sub_folder joined with the selection's base name; elsewhere selection_path unchanged.
QString get_selection_path_for_platform(const QString& selection_path, const QString& sub_folder);

}  // namespace velquist
