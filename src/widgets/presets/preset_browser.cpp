/*
 * Builds the three preset lists of one mapping type and turns a chosen row into a detail object
 * for QML. system_detail() or cloud_detail() makes a PresetDetail and announces it with
 * detail_requested; import_preset() later turns that detail into one of two selection signals. A
 * cloud detail also asks the API for the preset's owner and publishes the answer through
 * owner_changed. Ratings and reports go through the ratings object, whose success signals reload
 * both cloud lists.
 */
#include "widgets/presets/preset_browser.h"

#include "presets/preset_manager.h"
#include "util/log.h"
#include "vantri_api/vantri_api.h"

#include <QQmlEngine>

namespace velquist {

// ------------------------------------------------------------------------------------------ PresetDetail

PresetDetail::PresetDetail(std::shared_ptr<vantri::VantriAPI> vantri, vantri::VantriPreset preset, QObject* parent)
    : QObject(parent), vantri_(std::move(vantri)), cloud_(std::move(preset)) {
  // Reads cloud_ and not the parameter, which the initializer list has already moved from.
  row_ = cloud_preset_row(*cloud_, cloud_owner_type(*cloud_, vantri_.get()), true);
  row_["title"] = QString::fromStdString(cloud_->name.value_or(""));
  row_["preset_id"] = QString::fromStdString(json_id_text(cloud_->preset_id));
  load_owner();
}

PresetDetail::PresetDetail(long long mapping_id, QVariantMap row, QObject* parent)
    : QObject(parent), mapping_id_(mapping_id), row_(std::move(row)) {
  // The catalogue row carries its text under "name"; copying it to "title" gives both kinds of
  // detail the same key.
  row_["title"] = row_.value("name");
  row_["owner"] = preset_owner_type_value(PresetOwnerType::SYSTEM);
  row_["online"] = false;
  row_["highlight"] = QString();
}

// Cut in the destructor body, while the members still exist, because the guarded request callbacks
// capture this.
PresetDetail::~PresetDetail() { life_.cut(); }

void PresetDetail::load_owner() {
  // Catalogue details, a null API and presets without an owner link end here with no signal, so
  // username keeps its "..." placeholder.
  if (!cloud_ || !vantri_ || !cloud_->user_uri) return;
  // Cleared and announced before the request goes out, so a retry takes the failure off the screen
  // while it waits.
  failed_ = false;
  emit owner_changed();
  vantri::RequestCallbacks callbacks;
  callbacks.failure_callback = life_.guard([this](const std::string& type, const vantri::VantriResult& results,
                                                  const vantri::RequestContext&) {
    vlog::warning("Preset owner not loaded: {} {}", type, vantri::describe(results));
    failed_ = true;
    emit owner_changed();
  });
  // load_owner() also runs inside the constructor, where an escaping exception would abort the
  // building of the detail.
  try {
    vantri_->users.get(*cloud_->user_uri, true, std::nullopt, life_.guard([this](const vantri::VantriUser& user) {
                         username_ = QString::fromStdString(user.username);
                         avatar_url_ = QString::fromStdString(user.avatar_url);
                         emit owner_changed();
                       }),
                       std::move(callbacks));
  } catch (const std::exception& e) {
    vlog::error("Preset owner not asked for: {}", e.what());
    failed_ = true;
  }
}

// ------------------------------------------------------------------------------------------ PresetBrowserView

PresetBrowserView::PresetBrowserView(const QString& mapping_type, std::shared_ptr<vantri::VantriAPI> vantri,
                                     PresetManager* preset_manager, FrameClock* clock, Toaster toast, QObject* parent)
    : QObject(parent),
      mapping_type_(mapping_type),
      vantri_(vantri),
      preset_manager_(preset_manager),
      system_(new SystemPresetsView(clock, this)),
      yours_(new SharedPresetsView(false, mapping_type, vantri, clock, this)),
      shared_(new SharedPresetsView(true, mapping_type, vantri, clock, this)),
      ratings_(new PresetRatings(vantri, std::move(toast), this)) {
  // Explicit C++ ownership keeps the QML engine from collecting these objects, which are children
  // of this view and are used through raw pointers.
  for (QObject* o : {static_cast<QObject*>(system_), static_cast<QObject*>(yours_), static_cast<QObject*>(shared_),
                     static_cast<QObject*>(ratings_)})
    QQmlEngine::setObjectOwnership(o, QQmlEngine::CppOwnership);
  system_->set_mapping_type(mapping_type.toStdString());
  system_->set_preset_manager(preset_manager);
  bind_cloud(yours_);
  bind_cloud(shared_);
  // An accepted rating or report reloads both cloud tabs.
  auto reload = [this] {
    yours_->reload_view();
    shared_->reload_view();
  };
  // The lambda ignores the request number that both signals carry; having this as the context ends
  // the connection with the view.
  connect(ratings_, &PresetRatings::rated, this, reload);
  connect(ratings_, &PresetRatings::reported, this, reload);
}

// Ids leave as text, which QML can hand back to rate() or report(); PresetRatings::send() turns
// numeric text into a number again.
void PresetBrowserView::bind_cloud(SharedPresetsView* list) {
  connect(list, &CloudPresetsList::on_login_request, this, &PresetBrowserView::on_login_request);
  connect(list, &CloudPresetsList::on_rate_requested, this, [this](const vantri::VantriPreset& preset) {
    emit rate_requested(QString::fromStdString(json_id_text(preset.preset_id)));
  });
  connect(list, &CloudPresetsList::on_report_requested, this, [this](QObject* button, const vantri::VantriPreset& preset) {
    emit report_requested(button, QString::fromStdString(json_id_text(preset.preset_id)),
                          QString::fromStdString(preset.name.value_or("")));
  });
}

// Details that are already open keep the API pointer they were built with; only the view, the
// ratings and the cloud lists change.
void PresetBrowserView::set_vantri(std::shared_ptr<vantri::VantriAPI> vantri) {
  vantri_ = vantri;
  ratings_->set_vantri(vantri);
  yours_->set_vantri(vantri);
  shared_->set_vantri(std::move(vantri));
}

// Searches the current rows one by one. An id that is not found gives nullptr and no
// detail_requested.
QObject* PresetBrowserView::system_detail(qlonglong mapping_id) {
  for (const QVariant& v : system_->presets()) {
    const QVariantMap row = v.toMap();
    if (row.value("id").toLongLong() != mapping_id) continue;
    auto* detail = new PresetDetail(mapping_id, row);
    // The detail has no parent, so the JavaScript side must own it; C++ code should not keep the
    // pointer beyond the signal.
    QQmlEngine::setObjectOwnership(detail, QQmlEngine::JavaScriptOwnership);
    emit detail_requested(detail);
    return detail;
  }
  return nullptr;
}

QObject* PresetBrowserView::cloud_detail(QObject* list, int row) {
  auto* cloud = qobject_cast<CloudPresetsList*>(list);
  // A null or foreign object fails the cast, and the row is checked against the current list: with
  // 3 presets, row 3 gives nullptr.
  if (!cloud || row < 0 || row >= static_cast<int>(cloud->presets().size())) return nullptr;
  // The detail stores its own copy of the preset, so a later reload of the list does not change
  // it.
  auto* detail = new PresetDetail(vantri_, cloud->presets()[row]);
  QQmlEngine::setObjectOwnership(detail, QQmlEngine::JavaScriptOwnership);
  emit detail_requested(detail);
  return detail;
}

// Whether the detail holds a cloud preset decides the signal; null and other objects are ignored.
// The cloud signal passes a reference into the detail, so a slot that needs the preset later must
// copy it.
void PresetBrowserView::import_preset(QObject* object) {
  auto* detail = qobject_cast<PresetDetail*>(object);
  if (!detail) return;
  if (detail->cloud_preset()) {
    emit on_shared_preset_selected(*detail->cloud_preset());
  } else {
    emit on_system_preset_selected(detail->mapping_id());
  }
}

void PresetBrowserView::rate(const QString& preset_id, double rating) { ratings_->rate("presets", preset_id, rating); }

void PresetBrowserView::report(const QString& preset_id) { ratings_->report("presets", preset_id); }

}  // namespace velquist
