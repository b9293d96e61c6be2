#pragma once
// The lists of cloud presets of one mapping type: SharedPresetsView (everybody's shared presets, or the
// user's own) and PresetManageView (the user's own, with edit and delete). Both page through the service
// PER_PAGE_QUERY rows at a time, reload SEARCH_TRIGGER_DELAY after the last change of the search text,
// show the login while nobody is logged in, and offer RETRY after a failed request (the same next page,
// or the first page again). Rows are maps for the QML list: name, highlight (rich text), rating,
// rating_count, notes, preview, owner ("user", "other" or "system") and online. GUI thread only.
#include "util/frame_clock.h"
#include "util/gui_thread.h"
#include "util/json.h"
#include "vantri_api/asyncreq.h"
#include "vantri_api/types/vantri_records.h"

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velquist {

namespace vantri {
class VantriAPI;
struct VantriPagedResponse;
}  // namespace vantri

// Whose a listed preset is. Only OTHER presets can be rated and reported.
enum class PresetOwnerType { USER, SYSTEM, OTHER };
QString preset_owner_type_value(PresetOwnerType type);  // "user", "system", "other"

// The highlight markup of a preset's data (a cloud preset's preset_data or a catalogue preset's mapping):
// the aspect-ratio glyph and the "dash_aspect_ratio" as stored, or empty without one. Kit markup; the
// ratio is escaped.
QString get_preset_highlight_text(const Json& data);
// The same as rich text for Qt's Text items (the glyph in the icon font).
QString preset_highlight_rich_text(const Json& data);

// USER when the preset's user_uri is the logged-in account's, else OTHER.
PresetOwnerType cloud_owner_type(const vantri::VantriPreset& preset, const vantri::VantriAPI* vantri);

// The text of a failure's results: compact JSON of a JSON reply, the body of any other, or the
// transport error.
QString results_text(const vantri::VantriResult& results);

// A list row for the QML views.
QVariantMap cloud_preset_row(const vantri::VantriPreset& preset, PresetOwnerType owner, bool with_highlight);

// The preset's data as JSON text for an update: the text the service sent when it came as text (sent
// back as it is, so a rename never encodes it again), else the data's compact JSON.
std::string preset_data_text(const vantri::VantriPreset& preset);
// An id as decimal text ("" for none).
std::string json_id_text(const Json& id);

using Toaster = std::function<void(const QString&)>;
// The application's toast.
Toaster app_toaster();

class UserPrefs;
// The preferences the preview image chooser starts in and remembers its folder in
// ("preferences"/"preset_file_dir"); none: the home folder, nothing remembered.
void set_preset_image_prefs(std::shared_ptr<UserPrefs> prefs);
// The answer of the chooser (on the GUI thread): no file gives the toast "Please select a file to open",
// a file that is no png, jpg or jpeg "Please select a png/jpg/jpeg file"; otherwise its folder is
// remembered and `on_chosen(path)` runs.
void handle_preview_image_choice(const QStringList& paths, const Toaster& toast,
                                 const std::function<void(const QString&)>& on_chosen);
// Opens the chooser "Select Preview Image".
void open_preview_image_chooser(Toaster toast, std::function<void(const QString&)> on_chosen);

// The "CHANGE" button's chooser for QML: `chosen(path)` after a valid choice.
class PresetImageChooser : public QObject {
  Q_OBJECT
  QML_ELEMENT

 public:
  using QObject::QObject;
  Q_INVOKABLE void open();

 signals:
  void chosen(const QString& path);

 private:
  Lifeline life_;
};

class CloudPresetsList : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the preset views")
  Q_PROPERTY(QString mapping_type READ mapping_type NOTIFY mapping_type_changed)
  Q_PROPERTY(bool loading READ loading NOTIFY state_changed)
  Q_PROPERTY(bool initialized READ initialized NOTIFY state_changed)
  Q_PROPERTY(QString info_text READ info_text NOTIFY state_changed)
  Q_PROPERTY(bool login_shown READ login_shown NOTIFY state_changed)
  Q_PROPERTY(bool failed READ failed NOTIFY state_changed)
  Q_PROPERTY(QString search_text READ search_text WRITE set_search_text NOTIFY search_text_changed)
  Q_PROPERTY(QVariantList rows READ rows NOTIFY rows_changed)
  Q_PROPERTY(bool logged_in READ logged_in NOTIFY vantri_changed)

 public:
  static constexpr long long PER_PAGE_QUERY = 10;
  static constexpr double SEARCH_TRIGGER_DELAY = 0.5;

  ~CloudPresetsList() override;

  QString mapping_type() const { return mapping_type_; }
  void set_mapping_type(const QString& type);
  const std::shared_ptr<vantri::VantriAPI>& vantri() const { return vantri_; }
  void set_vantri(std::shared_ptr<vantri::VantriAPI> vantri);
  bool logged_in() const { return vantri_ != nullptr; }
  bool loading() const { return loading_; }
  bool initialized() const { return initialized_; }
  QString info_text() const { return info_text_; }
  bool login_shown() const { return login_shown_; }
  bool failed() const { return failed_; }
  QString search_text() const { return search_text_; }
  void set_search_text(const QString& text);
  QVariantList rows() const { return rows_; }
  const std::vector<vantri::VantriPreset>& presets() const { return presets_; }
  const std::optional<std::string>& next_page_uri() const { return next_page_uri_; }

  // Clears `initialized` and loads the first page.
  Q_INVOKABLE void reload_view();
  // The next page, when one is known and nothing is loading.
  Q_INVOKABLE void load_next_page();
  // RETRY of the failure snackbar: the request that failed again.
  Q_INVOKABLE void retry();
  // Row events (the QML rows call them).
  Q_INVOKABLE void select(int row);
  Q_INVOKABLE void request_rate(int row);
  Q_INVOKABLE void request_report(QObject* button, int row);
  Q_INVOKABLE void request_login() { emit on_login_request(); }

 signals:
  void on_preset_selected(const velquist::vantri::VantriPreset& preset);
  void on_rate_requested(const velquist::vantri::VantriPreset& preset);
  void on_report_requested(QObject* button, const velquist::vantri::VantriPreset& preset);
  void on_login_request();
  // A page arrived; the view keeps the first new row in view (rows before and after it).
  void page_appended(int rows_before, int rows_after);
  // Scroll the list to the top (a new first page).
  void scroll_to_top();
  void mapping_type_changed();
  void state_changed();
  void search_text_changed();
  void rows_changed();
  void vantri_changed();

 protected:
  CloudPresetsList(bool is_public, FrameClock* clock, QObject* parent);
  FrameClock& clock() const { return clock_ ? *clock_ : frame_clock(); }
  // Whether the first page may load now (a tab: once shown).
  virtual bool may_load() const { return true; }
  // A new facade: a reload.
  virtual void on_vantri_set() { reload_view(); }
  void load_first_page();
  PresetOwnerType owner_of(const vantri::VantriPreset& preset) const;
  virtual QVariantMap make_row(const vantri::VantriPreset& preset) const;

  bool public_;
  FrameClock* clock_;
  QString mapping_type_;
  std::shared_ptr<vantri::VantriAPI> vantri_;
  bool loading_ = false;
  bool initialized_ = false;
  bool login_shown_ = false;
  bool failed_ = false;
  QString info_text_;
  QString search_text_;
  QVariantList rows_;
  std::vector<vantri::VantriPreset> presets_;
  std::optional<std::string> next_page_uri_;
  std::optional<std::string> failed_page_;  // the next page that failed; none: the first page
  ClockEventPtr search_timer_;
  int generation_ = 0;  // answers of an earlier query are dropped
  vantri::RequestHandle request_;
  Lifeline life_;

 private:
  void send(const std::optional<std::string>& endpoint);
  void on_page(int generation, const vantri::VantriPagedResponse& page);
  void on_failure(int generation, const std::optional<std::string>& endpoint);
};

// A cloud tab of the preset browser (and the "Replace Existing" tab of the save view): nothing loads
// before the tab is first shown; a new facade reloads it.
class SharedPresetsView : public CloudPresetsList {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the preset views")
  Q_PROPERTY(bool is_public READ is_public CONSTANT)

 public:
  SharedPresetsView(bool is_public, const QString& mapping_type, std::shared_ptr<vantri::VantriAPI> vantri,
                    FrameClock* clock = nullptr, QObject* parent = nullptr);
  bool is_public() const { return public_; }
  bool shown() const { return visible_; }
  // The owning tab panel switched to this tab.
  Q_INVOKABLE void on_show();

 protected:
  bool may_load() const override { return visible_; }

 private:
  bool visible_ = false;
};

// The user's own presets with rename, notes, private flag, preview and delete; the data itself is
// never changed here.
class PresetManageView : public CloudPresetsList {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the presets button")

 public:
  static constexpr double SCROLL_LOAD_NEXT_THRESHOLD = 0.1;

  PresetManageView(std::shared_ptr<vantri::VantriAPI> vantri, const QString& mapping_type, Toaster toast = {},
                   FrameClock* clock = nullptr, QObject* parent = nullptr);

  // The list's scroll position changed (1 at the top, 0 at the end).
  Q_INVOKABLE void on_scroll(double scroll_y);
  // The edit form's preview: an image chosen in this form only (empty: none).
  Q_INVOKABLE bool choose_preview_image(const QString& path);
  Q_INVOKABLE void clear_chosen_preview() { chosen_image_.reset(); }
  // "SAVE" of the edit form; false (and a toast) when the name is empty.
  Q_INVOKABLE bool save_edit(int row, const QString& name, const QString& notes, bool is_private);
  // "DELETE" of the confirmation.
  Q_INVOKABLE void delete_preset(int row);

 signals:
  void edit_closed();    // the form closes (saved, or saving failed)
  void delete_closed();  // the question and the form close

 protected:
  // A new facade loads only while the view has not sent its query yet.
  void on_vantri_set() override { load_first_page(); }

 private:
  Toaster toast_;
  std::optional<std::pair<std::string, std::string>> chosen_image_;  // name and Base64 JPEG
};

}  // namespace velquist
