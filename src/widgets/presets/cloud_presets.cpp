/*
 * Turns service replies into list rows and keeps a paged list consistent while requests overlap. A
 * changed mapping type, search text or login leads to load_first_page, which empties the list and
 * calls send; send numbers the request, and on_page or on_failure drops an answer whose number is
 * no longer current. rows_ and presets_ grow together, so a row index from QML picks the record to
 * select, rate, edit or delete. initialized_ marks that a first page was asked for and must be
 * cleared before another can be. A successful edit or deletion reloads the list instead of
 * patching it.
 */
#include "widgets/presets/cloud_presets.h"

#include "settings/user_prefs.h"
#include "uix/markup.h"
#include "uix/md_icons.h"
#include "util/file_chooser.h"
#include "uix/toast.h"
#include "util/log.h"
#include "vantri_api/types/vantri_response.h"
#include "vantri_api/vantri_api.h"
#include "widgets/presets/preset_preview.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <mutex>

namespace velquist {

namespace cloud_presets {

// The aspect-ratio glyph of the highlight label.
QString aspect_ratio_glyph() { return MdIcons::glyph(QStringLiteral("aspect-ratio")); }

// Integers are tested first because QString::number keeps only six significant digits of a double:
// 1234567 would read 1.23457e+06. A string passes through as it came, and null or any other kind
// gives "0".
QString number_text(const Json& value) {
  if (value.is_number_integer()) return QString::number(value.get<long long>());
  if (value.is_number()) return QString::number(value.get<double>());
  if (value.is_string()) return QString::fromStdString(value.get<std::string>());
  return QStringLiteral("0");
}

double number_value(const Json& value) {
  if (value.is_number()) return value.get<double>();
  if (value.is_string()) return QString::fromStdString(value.get<std::string>()).toDouble();
  return 0;
}

}  // namespace cloud_presets

QString preset_owner_type_value(PresetOwnerType type) {
  switch (type) {
    case PresetOwnerType::USER:
      return QStringLiteral("user");
    case PresetOwnerType::OTHER:
      return QStringLiteral("other");
    // SYSTEM leaves the switch for the shared return, so a value outside the enum also reads
    // "system".
    case PresetOwnerType::SYSTEM:
      break;
  }
  return QStringLiteral("system");
}

QString get_preset_highlight_text(const Json& data) {
  if (!data.is_object()) return {};
  auto it = data.find("dash_aspect_ratio");
  if (it == data.end() || it->is_null()) return {};
  // A ratio stored as a number is shown as its JSON text, so 1.78 becomes "1.78"; dumping a string
  // would put quotes around it, hence the two cases.
  const QString ratio = it->is_string() ? QString::fromStdString(it->get<std::string>())
                                        : QString::fromStdString(it->dump());
  if (ratio.isEmpty()) return {};
  return QStringLiteral("[b][size=16dp][font=default_icon_font][/b]") + cloud_presets::aspect_ratio_glyph() +
         QStringLiteral("[/font][/size] ") + escape_markup(ratio);
}

QString preset_highlight_rich_text(const Json& data) {
  // The markup version serves as the test for a usable ratio. It has to come first: the data is
  // const, and operator[] on a const Json requires the key to exist.
  if (get_preset_highlight_text(data).isEmpty()) return {};
  const auto& ratio = data["dash_aspect_ratio"];
  const QString text = ratio.is_string() ? QString::fromStdString(ratio.get<std::string>()) : QString::fromStdString(ratio.dump());
  return QStringLiteral("<b><span style=\"font-size:16px; font-family:'Material Design Icons'\">") +
         cloud_presets::aspect_ratio_glyph() + QStringLiteral("</span></b> ") + text.toHtmlEscaped();
}

// Without a login, or when the preset carries no user_uri, the answer is OTHER. SYSTEM is never
// returned here.
PresetOwnerType cloud_owner_type(const vantri::VantriPreset& preset, const vantri::VantriAPI* vantri) {
  if (vantri && vantri->vantri_account() && preset.user_uri && *preset.user_uri == vantri->vantri_account()->user_uri)
    return PresetOwnerType::USER;
  return PresetOwnerType::OTHER;
}

// The replace handler swaps invalid UTF-8 for a replacement character; with the default handler
// dump would throw inside a failure callback.
QString results_text(const vantri::VantriResult& results) {
  // The reply as the log shows it (credentials masked, control characters escaped, a long one cut).
  if (const auto* j = std::get_if<Json>(&results))
    return QString::fromStdString(vlog::outside_text(j->dump(-1, ' ', false, Json::error_handler_t::replace)));
  return QString::fromStdString(vantri::describe(results));
}

QVariantMap cloud_preset_row(const vantri::VantriPreset& preset, PresetOwnerType owner, bool with_highlight) {
  QVariantMap row;
  row["name"] = QString::fromStdString(preset.name.value_or(""));
  row["highlight"] = with_highlight ? preset_highlight_rich_text(preset.preset_data) : QString();
  row["rating"] = cloud_presets::number_value(preset.rating);
  // A rating of 4.5 from 12 votes reads "4.5  (12)"; the numeric values go in separately under
  // rating and rating_count.
  row["rating_text"] = cloud_presets::number_text(preset.rating) + "  (" + cloud_presets::number_text(preset.rating_count) + ")";
  row["rating_count"] = cloud_presets::number_value(preset.rating_count);
  row["notes"] = QString::fromStdString(preset.notes.value_or(""));
  row["preview"] = QString::fromStdString(preset.preview_image_url.value_or(""));
  row["owner"] = preset_owner_type_value(owner);
  row["online"] = true;
  row["private"] = preset.is_private.value_or(false);
  return row;
}

std::string preset_data_text(const vantri::VantriPreset& preset) {
  if (preset.preset_data_text) return *preset.preset_data_text;
  return preset.preset_data.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// A string id is returned without the quotes dump would add, and the number 42 gives "42".
std::string json_id_text(const Json& id) {
  if (id.is_string()) return id.get<std::string>();
  if (id.is_null()) return {};
  return id.dump();
}

Toaster app_toaster() {
  return [](const QString& text) { Toast::instance()->show(text); };
}

namespace cloud_presets {
// Guards image_prefs, which set_preset_image_prefs may replace while a chooser is being opened or
// answered.
std::mutex prefs_mutex;
std::shared_ptr<UserPrefs> image_prefs;
// Returns a copy of the pointer, so the caller keeps the preferences alive and uses them after the
// lock is released, even if they are replaced meanwhile.
std::shared_ptr<UserPrefs> prefs() {
  std::lock_guard lock(prefs_mutex);
  return image_prefs;
}
}  // namespace cloud_presets

void set_preset_image_prefs(std::shared_ptr<UserPrefs> prefs) {
  std::lock_guard lock(cloud_presets::prefs_mutex);
  cloud_presets::image_prefs = std::move(prefs);
}

void handle_preview_image_choice(const QStringList& paths, const Toaster& toast,
                                 const std::function<void(const QString&)>& on_chosen) {
  if (paths.isEmpty() || paths.first().isEmpty()) {
    toast(QStringLiteral("Please select a file to open"));
    return;
  }
  const QString path = paths.first();
  // Only the part after the last dot counts, in lower case: "dash.v2.PNG" gives "png". A path
  // without a dot gets an empty extension and is refused.
  const QString ext = path.contains('.') ? path.section('.', -1).toLower() : QString();
  if (ext != "png" && ext != "jpg" && ext != "jpeg") {
    toast(QStringLiteral("Please select a png/jpg/jpeg file"));
    return;
  }
  if (auto prefs = cloud_presets::prefs()) {
    // Remembering the folder is a convenience, so a failure to store it is logged and the chosen
    // image is still passed on.
    try {
      prefs->set_pref("preferences", "preset_file_dir", QFileInfo(path).absolutePath().toStdString());
    } catch (const std::exception& e) {
      vlog::error("Preset image folder not stored: {}", e.what());
    }
  }
  on_chosen(path);
}

void open_preview_image_chooser(Toaster toast, std::function<void(const QString&)> on_chosen) {
  QString start = QDir::homePath();
  // The home folder doubles as the default when no folder has been stored yet.
  if (auto prefs = cloud_presets::prefs()) start = QString::fromStdString(prefs->get_pref("preferences", "preset_file_dir", start.toStdString()));
  open_file_browser(QStringLiteral("Select Preview Image"), false, start,
                    {FileFilter::make_group(QStringLiteral("image"), {"*.png", "*.jpg", "*.jpeg"})},
                    [toast = std::move(toast), on_chosen = std::move(on_chosen)](const QStringList& paths, bool) {
                      // The chooser may answer on its own thread.
                      post_to_gui([toast, on_chosen, paths] { handle_preview_image_choice(paths, toast, on_chosen); });
                    });
}

void PresetImageChooser::open() {
  // The guard ties the answer to this object's life_, since the chooser may answer long after
  // open() has returned.
  open_preview_image_chooser(app_toaster(), life_.guard([this](const QString& path) { emit chosen(path); }));
}

// ------------------------------------------------------------------------------------------ CloudPresetsList

CloudPresetsList::CloudPresetsList(bool is_public, FrameClock* clock, QObject* parent)
    : QObject(parent), public_(is_public), clock_(clock) {}

// Cutting life_ comes first so that guarded request and timer callbacks no longer reach a list
// being destroyed; the pending search is then cancelled.
CloudPresetsList::~CloudPresetsList() {
  life_.cut();
  if (search_timer_) search_timer_->cancel();
}

void CloudPresetsList::set_mapping_type(const QString& type) {
  if (type == mapping_type_) return;
  mapping_type_ = type;
  emit mapping_type_changed();
  // In a tab not yet shown this only leaves initialized_ false, and the new type is used when
  // on_show loads the first page.
  reload_view();
}

void CloudPresetsList::set_vantri(std::shared_ptr<vantri::VantriAPI> vantri) {
  if (vantri == vantri_) return;
  vantri_ = std::move(vantri);
  emit vantri_changed();
  // What a new login does is left to the subclass hook: the base reloads, while PresetManageView
  // loads only if it has not done so yet.
  on_vantri_set();
}

void CloudPresetsList::set_search_text(const QString& text) {
  if (text == search_text_) return;
  search_text_ = text;
  emit search_text_changed();
  // Each change restarts the wait, so typing "a" at 0 s and "ab" at 0.3 s gives one reload, at 0.8
  // s.
  if (search_timer_) search_timer_->cancel();
  search_timer_ = clock().schedule_once(life_.guard([this](double) { reload_view(); }), SEARCH_TRIGGER_DELAY);
}

void CloudPresetsList::reload_view() {
  initialized_ = false;
  load_first_page();
}

void CloudPresetsList::load_first_page() {
  // An early return leaves initialized_ as it is, so a load held back by a hidden tab or an empty
  // mapping type can still happen on a later call.
  if (initialized_ || !may_load() || mapping_type_.isEmpty()) return;
  info_text_.clear();
  login_shown_ = false;
  failed_ = false;
  emit scroll_to_top();
  // initialized_ stays false while the login is shown, which lets the first page load once
  // set_vantri supplies a login.
  if (!vantri_) {
    login_shown_ = true;
    emit state_changed();
    return;
  }
  // Both containers are emptied together to keep row indices matched, and the old next page is
  // forgotten so that scrolling cannot continue the previous query.
  rows_.clear();
  presets_.clear();
  next_page_uri_.reset();
  emit rows_changed();
  initialized_ = true;
  send(std::nullopt);
}

void CloudPresetsList::load_next_page() {
  // The loading_ test matters because scroll events repeat near the end of the list; without it
  // the same page would be requested and appended twice.
  if (!next_page_uri_ || loading_ || !vantri_) return;
  send(next_page_uri_);
}

void CloudPresetsList::retry() {
  failed_ = false;
  emit state_changed();
  // A failed next page is sent again and the rows already listed stay. failed_page_ is empty after
  // a failed first page, and then the whole list is reloaded.
  if (failed_page_ && vantri_) {
    send(failed_page_);
  } else {
    reload_view();
  }
}

void CloudPresetsList::send(const std::optional<std::string>& endpoint) {
  loading_ = true;
  failed_ = false;
  emit state_changed();
  // Raising the number makes the answers of earlier requests stale. Both callbacks capture this
  // value, so a slow reply to an old search cannot mix its rows into the new list.
  const int generation = ++generation_;
  vantri::ListQuery query;
  query.per_page = PER_PAGE_QUERY;
  query.endpoint = endpoint;
  std::optional<std::string> search;
  // The search text goes out with a first page only; a next page is requested by its address
  // alone.
  if (!endpoint && !search_text_.isEmpty()) search = search_text_.toStdString();
  auto on_page = life_.guard([this, generation](const vantri::VantriPagedResponse& page) { this->on_page(generation, page); });
  vantri::RequestCallbacks callbacks;
  callbacks.failure_callback = life_.guard(
      [this, generation, endpoint](const std::string& type, const vantri::VantriResult& results, const vantri::RequestContext&) {
        vlog::warning("Preset list failed: {} {}", type, vantri::describe(results));
        on_failure(generation, endpoint);
      });
  const std::string type = mapping_type_.toStdString();
  // A request that throws before it is sent takes the same path as a failed reply; otherwise
  // loading_ would stay true and block further pages.
  try {
    if (public_ || endpoint) {
      // A next page is the address the service gave, whichever list it belongs to.
      vantri_->presets.list(type, search, query, std::move(on_page), std::move(callbacks));
    } else {
      vantri_->presets.list_my(type, search, query, std::move(on_page), std::move(callbacks));
    }
  } catch (const std::exception& e) {
    vlog::error("Preset list not sent: {}", e.what());
    on_failure(generation, endpoint);
  }
}

void CloudPresetsList::on_page(int generation, const vantri::VantriPagedResponse& page) {
  // A stale answer must leave loading_ alone, because the newer request is still running.
  if (generation != generation_) return;
  loading_ = false;
  // Taken from every current page: when the service gives no further address this becomes empty
  // and load_next_page stops.
  next_page_uri_ = page.next_uri;
  // Counted before appending, so a second page of 10 reports 10 and 20 to the view.
  const int before = static_cast<int>(rows_.size());
  try {
    for (const auto& preset : page.items<vantri::VantriPreset>()) {
      presets_.push_back(preset);
      rows_.append(make_row(preset));
    }
  } catch (const std::exception& e) {
    // An unreadable page is not treated as a failed request: rows added before the exception stay
    // and no retry is offered.
    vlog::warning("Preset list: unexpected page: {}", e.what());
  }
  emit rows_changed();
  if (rows_.isEmpty()) {
    info_text_ = QStringLiteral("No presets found!");
    // The hint to save a first preset is left out of an empty search result, where the user may
    // well have presets that do not match.
    if (search_text_.isEmpty()) info_text_ += QStringLiteral(" Try saving your first one.");
  } else {
    emit page_appended(before, static_cast<int>(rows_.size()));
  }
  emit state_changed();
}

// Rows and next_page_uri_ are kept, so the list stays usable and the endpoint stored here tells
// retry() what to send.
void CloudPresetsList::on_failure(int generation, const std::optional<std::string>& endpoint) {
  if (generation != generation_) return;
  loading_ = false;
  failed_ = true;
  failed_page_ = endpoint;
  emit state_changed();
}

PresetOwnerType CloudPresetsList::owner_of(const vantri::VantriPreset& preset) const {
  return cloud_owner_type(preset, vantri_.get());
}

QVariantMap CloudPresetsList::make_row(const vantri::VantriPreset& preset) const {
  return cloud_preset_row(preset, owner_of(preset), true);
}

void CloudPresetsList::select(int row) {
  if (row >= 0 && row < static_cast<int>(presets_.size())) emit on_preset_selected(presets_[row]);
}

void CloudPresetsList::request_rate(int row) {
  if (row < 0 || row >= static_cast<int>(presets_.size())) return;
  // Checked here as well as by row, so a call from QML for one's own preset has no effect.
  if (owner_of(presets_[row]) != PresetOwnerType::OTHER) return;  // one's own presets are not rated
  emit on_rate_requested(presets_[row]);
}

void CloudPresetsList::request_report(QObject* button, int row) {
  if (row < 0 || row >= static_cast<int>(presets_.size())) return;
  if (owner_of(presets_[row]) != PresetOwnerType::OTHER) return;
  emit on_report_requested(button, presets_[row]);
}

// ------------------------------------------------------------------------------------------ SharedPresetsView

SharedPresetsView::SharedPresetsView(bool is_public, const QString& mapping_type,
                                     std::shared_ptr<vantri::VantriAPI> vantri, FrameClock* clock, QObject* parent)
    : CloudPresetsList(is_public, clock, parent) {
  // Set directly rather than through the setters, which would emit signals and try to load during
  // construction.
  mapping_type_ = mapping_type;
  vantri_ = std::move(vantri);
}

void SharedPresetsView::on_show() {
  if (visible_) return;
  // Must be set before loading, since may_load() returns it. It is never cleared, so returning to
  // the tab keeps the list and does not query again.
  visible_ = true;
  load_first_page();
}

// ------------------------------------------------------------------------------------------ PresetManageView

PresetManageView::PresetManageView(std::shared_ptr<vantri::VantriAPI> vantri, const QString& mapping_type,
                                   Toaster toast, FrameClock* clock, QObject* parent)
    : CloudPresetsList(false, clock, parent), toast_(toast ? std::move(toast) : app_toaster()) {
  mapping_type_ = mapping_type;
  vantri_ = std::move(vantri);
  // The first page on the frame after the view is built.
  this->clock().next_frame(life_.guard([this](double) { load_first_page(); }));
}

void PresetManageView::on_scroll(double scroll_y) {
  // The position falls towards 0 at the end, so 0.05 asks for the next page and 0.5 does not.
  if (scroll_y < SCROLL_LOAD_NEXT_THRESHOLD) load_next_page();
}

bool PresetManageView::choose_preview_image(const QString& path) {
  // When loading fails, an image chosen earlier in the form remains chosen.
  auto image = load_preview_image(path);
  if (!image) {
    toast_(QStringLiteral("Error loading preview image: please ensure the image file is valid"));
    return false;
  }
  const std::string user_id = vantri_ && vantri_->vantri_user() ? json_id_text(vantri_->vantri_user()->user_id) : "";
  chosen_image_ = create_preview_file(*image, mapping_type_.toStdString(), user_id);
  return true;
}

bool PresetManageView::save_edit(int row, const QString& name, const QString& notes, bool is_private) {
  // A bad row or a missing login returns false without a toast; only an empty name is explained to
  // the user. True means the request was handed over, and the outcome arrives later with
  // edit_closed.
  if (row < 0 || row >= static_cast<int>(presets_.size()) || !vantri_) return false;
  if (name.isEmpty()) {
    toast_(QStringLiteral("Name is required"));
    return false;
  }
  const vantri::VantriPreset& preset = presets_[row];
  vantri::PresetUpdate update;
  update.name = name.toStdString();
  update.notes = notes.toStdString();
  // The stored data is sent along unchanged, as an edit touches only the fields around it.
  update.preset_data = preset_data_text(preset);
  update.is_private = is_private;
  // Without a newly chosen image the preview fields stay unset.
  if (chosen_image_) {
    update.preview_image_name = chosen_image_->first;
    update.preview_image_data = chosen_image_->second;
  }
  // Cleared only after being copied into the update, so that the image cannot slip into the next
  // preset's edit.
  chosen_image_.reset();
  vantri::RequestCallbacks callbacks;
  callbacks.failure_callback = life_.guard([this](const std::string&, const vantri::VantriResult& results,
                                                  const vantri::RequestContext&) {
    const QString text = QStringLiteral("Error saving: ") + results_text(results);
    vlog::error("{}", text.toStdString());
    toast_(text);
    emit edit_closed();
  });
  vantri_->presets.update(preset.uri, update, life_.guard([this](const vantri::VantriResult&, const std::string&) {
                            toast_(QStringLiteral("Saved"));
                            // The reload fetches the first page again, so the list returns to the
                            // top and row numbers from before the save no longer apply.
                            reload_view();
                            emit edit_closed();
                          }),
                          std::move(callbacks));
  return true;
}

void PresetManageView::delete_preset(int row) {
  // The row is resolved to its uri at the time of the call, so later changes to the list do not
  // alter which preset is deleted.
  if (row < 0 || row >= static_cast<int>(presets_.size()) || !vantri_) return;
  vantri::RequestCallbacks callbacks;
  // On failure the list is left as it was, but delete_closed is still emitted so the question does
  // not stay open.
  callbacks.failure_callback = life_.guard([this](const std::string&, const vantri::VantriResult& results,
                                                  const vantri::RequestContext&) {
    const QString text = QStringLiteral("Error deleting: ") + results_text(results);
    vlog::error("{}", text.toStdString());
    toast_(text);
    emit delete_closed();
  });
  vantri_->presets.delete_(presets_[row].uri, life_.guard([this](const std::string&) {
                             toast_(QStringLiteral("Deleted"));
                             reload_view();
                             emit delete_closed();
                           }),
                           std::move(callbacks));
}

}  // namespace velquist
