// The analysis screen's session dialogs: the session manager (sessions and log import), the session
// editor and the lap recalculation, and what their results change on the screen. The look shows the
// dialogs; this holds what they do.
#include "analysis/analysis_screen_model.h"
#include "datastore/caching_analysis_datastore.h"
#include "util/log.h"
#include "util/utils.h"
#include "views/analysis/analysis_view.h"
#include "views/sessions/recalculate_laps_view.h"
#include "views/sessions/session_editor_view.h"
#include "views/sessions/session_manager.h"

#include <QQmlEngine>

namespace velquist {

// Expects model_ to be set: it is used here without a check. Both handles are kept in members, so
// the subscriptions can last as long as the view.
void AnalysisView::wire_dialogs() {
  auto& list = model_->session_list();
  edit_listener_ = list.on_edit_session.add(life_.guard([this](const Session& session) {
    // An edit begun from the list has no manager behind it. Without this reset, on_edit_saved
    // would still update the manager that asked for an earlier edit.
    edit_requester_ = nullptr;
    open_edit_session(session);
  }));
  // A first start with nothing listed: the manager offers the sessions and the import.
  sessions_loaded_listener_ = list.on_sessions_loaded.add(life_.guard([this](const std::vector<Session>& sessions) {
    if (sessions.empty()) open_session_manager();
  }));
}

void AnalysisView::add_session(const Session& session) {
  if (model_) model_->add_session(session);
}

// ---- the session manager ----

void AnalysisView::open_session_manager(const QString& action) {
  // The gear menu's "Sessions" and "Import Log" hand over to the manager.
  emit close_menu_requested();
  // Checked after the menu was told to close, so the menu goes away even when only a toast
  // follows.
  if (!datastore_ || !datastore_->is_open()) {
    // A store whose opening failed will not open by waiting: say so instead of asking to wait.
    const bool failed = datastore_ && datastore_->open_failed();
    // failed is true only with a datastore present, so open_error() is not reached through a null
    // pointer.
    emit toast(failed ? QString::fromStdString(AnalysisScreenModel::store_failed_toast(datastore_->open_error()))
                      : STORE_NOT_OPEN_TOAST);
    return;
  }
  // At most one manager is kept. deleteLater waits for the event loop, so an old manager still
  // inside one of its own signals is not destroyed under it.
  if (session_manager_) session_manager_->deleteLater();
  auto* manager = new AddStreamView(settings_, datastore_, action, is_mobile_platform(), this);
  // The look receives this object through a signal; C++ ownership keeps the QML engine's garbage
  // collector from deleting it. The view releases it itself.
  QQmlEngine::setObjectOwnership(manager, QQmlEngine::CppOwnership);
  session_manager_ = manager;
  connect(manager, &AddStreamView::on_connect_stream_start, this, &AnalysisView::session_manager_buttons_removed);
  connect(manager, &AddStreamView::on_connect_stream_complete, this, [this](qint64 session_id) {
    emit session_manager_close_requested();
    // The dialog is asked to close first, so that happens for a negative id too; such an id adds
    // nothing and shows no toast.
    if (session_id < 0 || !datastore_) return;
    // The signal carries only an id. The session is read back from the store, which gives the list
    // and the notice its name and lap count.
    if (const auto session = datastore_->get_session_by_id(session_id)) {
      add_session(*session);
      // The import ran a while behind the dialog: its end is said, with what it brought, as a deletion's is.
      emit toast(imported_notice(*session));
    }
  });
  connect(manager, &AddStreamView::on_add_session, this, [this](const Session& s) { add_session(s); });
  connect(manager, &AddStreamView::on_delete_session, this,
          [this](const Session& s) { model_->session_list().session_deleted(s); });
  connect(manager, &AddStreamView::on_export_session, this, [this](const Session& s) {
    if (export_session) {
      export_session(s);
    } else {
      vlog::warning("AnalysisView: no local export is set");
    }
  });
  connect(manager->sessions(), &SessionImportView::export_chooser_requested, this, [this, manager](qint64 id) {
    SessionImportView* rows = manager->sessions();
    // The chooser may call this later, when the manager and its rows are gone; the QPointer is
    // null by then and the call does nothing.
    auto local = [rows = QPointer<SessionImportView>(rows), id] {
      if (rows) rows->export_local(id);
    };
    Session session;
    for (const auto& s : rows->sessions()) {
      if (s.session_id == id) session = s;
    }
    if (open_export_chooser) {
      open_export_chooser(session, local);
    } else {
      // With no chooser set, the local export runs at once.
      local();
    }
  });
  connect(manager, &AddStreamView::on_edit_session, this, [this, manager](const Session& s) {
    // Remembered so that on_edit_saved can update this manager as well as the session list.
    edit_requester_ = manager;
    open_edit_session(s);
  });
  connect(manager, &AddStreamView::on_recalculate_laps, this, [this](const Session& s) { open_recalculate_laps(s); });
  connect(manager, &AddStreamView::on_close, this, &AnalysisView::session_manager_close_requested);
  emit session_manager_opened(manager);
}

// A lap_count of 1 ends in "1 lap"; 0 and 12 end in "0 laps" and "12 laps".
QString AnalysisView::imported_notice(const Session& session) {
  return QStringLiteral("Session %1 imported: %2 %3")
      .arg(QString::fromStdString(session.name))
      .arg(session.lap_count)
      .arg(session.lap_count == 1 ? QStringLiteral("lap") : QStringLiteral("laps"));
}

// session_manager_close_requested only asks for the dialog to close and leaves the manager alive;
// it is released here, or when the next one opens.
void AnalysisView::session_manager_closed() {
  if (session_manager_) session_manager_->deleteLater();
  session_manager_ = nullptr;
}

// ---- the session editor ----

void AnalysisView::open_edit_session(const Session& session) {
  if (!datastore_) return;
  if (session_editor_) session_editor_->deleteLater();
  VideoLinks links;
  try {
    links = datastore_->get_video_data(session.session_id);
  } catch (const std::exception& e) {
    vlog::error("AnalysisView: the videos of session {} could not be read: {}", session.session_id, e.what());
  }
  auto* editor = new SessionEditorView(settings_, QString::fromStdString(session.name),
                                       QString::fromStdString(session.notes), std::move(links), session.session_id,
                                       is_mobile_platform(), this);
  QQmlEngine::setObjectOwnership(editor, QQmlEngine::CppOwnership);
  session_editor_ = editor;
  // A full copy: on_edit_saved changes only name and notes in it, so the fields the editor does
  // not offer are written back as they were.
  edited_session_ = session;
  // Undoes the edit_session_buttons_removed of save_session_edit, so the user can save again or
  // cancel.
  connect(editor, &SessionEditorView::transcode_failed, this, &AnalysisView::edit_session_buttons_restored);
  emit edit_session_opened(editor);
}

// True means the save has begun, not that it is stored: the writing happens in on_edit_saved, once
// the editor's video check calls back. Refusing while transcoding keeps a second save from
// starting over the first.
bool AnalysisView::save_session_edit() {
  if (!session_editor_ || !session_editor_->valid_session_update() || session_editor_->transcoding()) return false;
  // Sent before the check starts, so that a failure reported at once restores the buttons after
  // their removal, not before it.
  emit edit_session_buttons_removed();
  session_editor_->check_transcode_videos(life_.guard([this] { on_edit_saved(); }));
  return true;
}

void AnalysisView::cancel_session_edit() {
  emit edit_session_close_requested();
  // During transcoding the editor stays alive though its dialog closes: the running work still
  // ends in on_edit_saved, which reads name, notes and videos from it.
  if (session_editor_ && !session_editor_->transcoding()) {
    session_editor_->deleteLater();
    session_editor_ = nullptr;
  }
}

void AnalysisView::on_edit_saved() {
  emit edit_session_close_requested();
  SessionEditorView* editor = session_editor_;
  if (!editor || !edited_session_ || !datastore_) return;
  // A copy, so edited_session_ keeps its values when the store refuses the change.
  Session session = *edited_session_;
  session.name = editor->name().toStdString();
  session.notes = editor->notes().toStdString();
  try {
    datastore_->update_session(session);
    datastore_->update_video_data(session.session_id, editor->video_data());
  } catch (const std::exception& e) {
    vlog::error("AnalysisView: session {} could not be saved: {}", session.session_id, e.what());
    // With the reason: a store open for reading only says what to do.
    emit toast(QStringLiteral("The session could not be saved: %1").arg(QString::fromStdString(e.what())));
    return;
  }
  // Reached only after both writes succeeded, so the manager, the list and the screen do not show
  // values the store rejected.
  if (edit_requester_) edit_requester_->update_session(session);
  model_->session_list().update_session(session);
  model_->session_updated(session.session_id);
  editor->deleteLater();
  session_editor_ = nullptr;
  edited_session_.reset();
}

// ---- the lap recalculation ----

void AnalysisView::open_recalculate_laps(const Session& session) {
  // Needed before the view is built, as the datastore is passed on by dereferencing the pointer.
  if (!datastore_) return;
  if (recalculate_view_) recalculate_view_->deleteLater();
  auto* view = new RecalculateLapsView(session.session_id, *datastore_, track_manager_,
                                       [this](const QString& text) { emit toast(text); }, nullptr, this);
  QQmlEngine::setObjectOwnership(view, QQmlEngine::CppOwnership);
  recalculate_view_ = view;
  recalculated_session_ = session;
  // Cleared for each new view: a success left from an earlier one would make close_recalculation
  // reload instead of cancel.
  recalculated_ok_ = false;
  connect(view, &RecalculateLapsView::on_complete, this, [this](bool success) {
    // The "ok" button appears after a failure too; only this flag tells close_recalculation which
    // it was.
    recalculated_ok_ = success;
    emit recalculate_buttons(QStringLiteral("ok"));
  });
  emit recalculate_opened(view);
  // The button set goes from "recalculate" to "close" once the work has started, then to "ok" when
  // it completes.
  emit recalculate_buttons(QStringLiteral("recalculate"));
}

bool AnalysisView::start_recalculation() {
  // When the view declines to start, the buttons stay as they are and the caller gets false.
  if (!recalculate_view_ || !recalculate_view_->recalculate()) return false;
  emit recalculate_buttons(QStringLiteral("close"));
  return true;
}

void AnalysisView::close_recalculation() {
  emit recalculate_close_requested();
  if (recalculated_ok_ && recalculated_session_ && datastore_) {
    // The store refreshes its session data before the list reloads; the other way round the list
    // could take up the laps from before the recalculation.
    datastore_->refresh_session_data();
    model_->session_list().reload_session(*recalculated_session_);
  } else if (recalculate_view_) {
    // Covers a run still under way, a failed one and a view closed without starting.
    recalculate_view_->cancel();
  }
  if (recalculate_view_) recalculate_view_->deleteLater();
  recalculate_view_ = nullptr;
  recalculated_session_.reset();
  recalculated_ok_ = false;
}

}  // namespace velquist
