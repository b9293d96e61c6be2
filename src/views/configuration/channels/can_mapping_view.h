#pragma once
// The content of the CAN and OBD-II mapping dialogs: edits one record carrying a CANMapping in place; the
// caller hands it a new record or a copy and keeps or drops it on OK or CANCEL.
//
// Stand-in until the mapping dialog (issue 32) replaces it: only the "Channel" tab (name and sample
// rate); the mapping's fields keep what the record holds. Drawn by BaseChannelEditorView.qml.
#include "views/configuration/base_config_view.h"

#include <QStringList>

namespace velquist {

class CANChannelConfigView : public BaseChannelView {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the CAN Mapping and OBDII tabs")
  Q_PROPERTY(QStringList channel_filter_list READ channel_filter_list CONSTANT)

 public:
  explicit CANChannelConfigView(RuntimeChannels* channels, QStringList channel_filter_list = {},
                                QObject* parent = nullptr)
      : BaseChannelView(QStringLiteral("can_mapping"), channels, nullptr, parent),
        filter_list_(std::move(channel_filter_list)) {
    chan_id()->set_filter_list(filter_list_);
  }
  QStringList channel_filter_list() const { return filter_list_; }
  // Shows the record and edits it from now on.
  void init_config(BaseChannel& record, int max_sample_rate) { on_config_updated(record, max_sample_rate); }

 private:
  QStringList filter_list_;
};

}  // namespace velquist
