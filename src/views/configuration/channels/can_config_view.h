#pragma once
// The "CAN Bus" tab: the CAN interface's switch and, per bus, its baud rate and (where the logger can
// switch it) its termination. CANConfigView.qml draws it. GUI thread only.
#include "config/can_config.h"
#include "uix/spinner/mapped_spinner_model.h"
#include "views/configuration/base_config_view.h"

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <vector>

namespace velquist {

class CANConfigView;

// One bus of the grid: its number from 1, its baud-rate choice and its termination switch.
class CANBusRow : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("a row of the CAN Bus tab")
  Q_PROPERTY(int channel_id READ channel_id CONSTANT)
  Q_PROPERTY(QString bus_label READ bus_label CONSTANT)
  Q_PROPERTY(velquist::MappedSpinnerModel* baud READ baud CONSTANT)
  Q_PROPERTY(bool termination READ termination NOTIFY termination_changed)

 public:
  // The rates offered; a stored rate not among them shows "500000".
  static std::vector<MappedSpinnerModel::Entry> baud_rate_entries();
  static constexpr const char* UNLISTED_RATE_TEXT = "500000";

  CANBusRow(CANConfigView* tab, int channel_id, int baud_rate, bool termination);
  int channel_id() const { return channel_id_; }
  QString bus_label() const { return QString::number(channel_id_ + 1); }
  MappedSpinnerModel* baud() const { return baud_; }
  bool termination() const { return termination_; }

  Q_INVOKABLE void select_baud(const QString& label);
  Q_INVOKABLE void set_termination(bool on);

 signals:
  void termination_changed();

 private:
  CANConfigView* tab_;
  int channel_id_;
  MappedSpinnerModel* baud_;
  bool termination_;
};

class CANConfigView : public BaseConfigView {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the configuration screen")
  Q_PROPERTY(bool enabled READ enabled NOTIFY filled)
  Q_PROPERTY(bool has_termination READ has_termination NOTIFY filled)
  Q_PROPERTY(QVariantList rows READ rows NOTIFY filled)

 public:
  explicit CANConfigView(ConfigViewKeywords keywords = {}, QObject* parent = nullptr);
  ~CANConfigView() override;

  void on_config_updated(LgxConfig& config) override;
  QString view_qml() const override;

  bool enabled() const { return enabled_; }
  bool has_termination() const { return has_termination_; }
  QVariantList rows() const;
  CANBusRow* row(int bus) const;
  int row_count() const { return static_cast<int>(rows_.size()); }
  CanConfig* can_cfg() const { return can_cfg_; }

  Q_INVOKABLE void set_enabled(bool on);
  // A bus's choice by the user (only while the tab is loaded).
  void set_baud(int bus, int rate);
  void set_termination(int bus, bool on);

 signals:
  void filled();

 private:
  void modified();
  // The section's lists cover every bus; entries missing from the logger's answer are added as shown.
  void cover_buses();

  CanConfig* can_cfg_ = nullptr;
  bool loaded_ = false;
  bool enabled_ = false;
  bool has_termination_ = false;
  int bus_count_ = 0;
  std::vector<std::unique_ptr<CANBusRow>> rows_;
};

}  // namespace velquist
