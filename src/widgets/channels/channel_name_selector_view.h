#pragma once
// The "Channel" choice of the configuration editors: a drop-down over the known channel names (limited
// to a filter list when one is set) and a cog that opens the "Customize Channel" dialog. Choosing a known
// name copies that channel's metadata into the channel configuration being edited.
// ChannelNameSelectorView.qml draws it. GUI thread only.
#include "config/base_channel.h"
#include "channel/runtime_channels.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

namespace velquist {

class ChannelNameSpinner : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("part of a ChannelNameSelectorModel")
  // Kept for the callers that set it; the offered names do not depend on it.
  Q_PROPERTY(int channelType READ channelType WRITE set_channelType NOTIFY channelType_changed)
  // Empty: every name is offered.
  Q_PROPERTY(QStringList filterList READ filterList WRITE set_filterList NOTIFY filterList_changed)
  Q_PROPERTY(QStringList values READ values NOTIFY values_changed)
  Q_PROPERTY(QString text READ text WRITE set_text NOTIFY text_changed)

 public:
  explicit ChannelNameSpinner(QObject* parent = nullptr) : QObject(parent) {}

  int channelType() const { return channel_type_; }
  void set_channelType(int type);
  QStringList filterList() const { return filter_list_; }
  void set_filterList(const QStringList& list);
  QStringList values() const { return values_; }
  QString text() const { return text_; }
  void set_text(const QString& text);

  // The offered names become the runtime channels' names, in their order, keeping only those of the
  // filter list when one is set.
  void on_channels_updated(const RuntimeChannels& runtime_channels);

 signals:
  void channelType_changed();
  void filterList_changed();
  void values_changed();
  void text_changed();

 private:
  int channel_type_ = CHANNEL_TYPE_UNKNOWN;
  QStringList filter_list_;
  QStringList values_;
  QString text_;
};

class ChannelNameSelectorModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  // true: the cog opens the whole channel editor; false: the name-only editor.
  Q_PROPERTY(bool full_editor READ full_editor WRITE set_full_editor NOTIFY full_editor_changed)
  Q_PROPERTY(int channel_type READ channel_type WRITE set_channel_type NOTIFY channel_type_changed)
  Q_PROPERTY(QStringList filter_list READ filter_list WRITE set_filter_list NOTIFY filter_list_changed)
  Q_PROPERTY(velquist::ChannelNameSpinner* spinner READ spinner CONSTANT)
  Q_PROPERTY(bool initialized READ initialized NOTIFY initialized_changed)
  Q_PROPERTY(bool has_channel READ has_channel NOTIFY channel_changed)

 public:
  explicit ChannelNameSelectorModel(QObject* parent = nullptr);

  bool full_editor() const { return full_editor_; }
  void set_full_editor(bool full);
  int channel_type() const { return channel_type_; }
  void set_channel_type(int type);
  QStringList filter_list() const { return filter_list_; }
  void set_filter_list(const QStringList& list);
  ChannelNameSpinner* spinner() const { return spinner_; }
  bool initialized() const { return initialized_; }
  bool has_channel() const { return channel_ != nullptr; }

  // The channel configuration shown (not owned), or null.
  BaseChannel* channel() const { return channel_; }
  RuntimeChannels* runtime_channels() const { return runtime_channels_; }

  // Keeps the runtime channels and passes them to the spinner.
  void on_channels_updated(RuntimeChannels* runtime_channels);
  // Shows the channel's name. Showing a channel is no choice: its configuration is left as it is.
  void setValue(BaseChannel* channel);
  // Shows the name; once initialized, a known name is taken like a chosen one.
  Q_INVOKABLE void set_channel_name(const QString& name);
  // The user chose a name from the list.
  Q_INVOKABLE void select(const QString& name);
  // SAVE of the "Customize Channel" dialog: shows the channel's current name (a changed name is taken
  // like a chosen one) and reports the channel.
  Q_INVOKABLE void customize_saved();

 signals:
  // A name was chosen or the channel was customised; the channel is channel().
  void on_channel();
  void full_editor_changed();
  void channel_type_changed();
  void filter_list_changed();
  void initialized_changed();
  void channel_changed();

 private:
  void on_text_changed();

  bool full_editor_ = true;
  int channel_type_ = CHANNEL_TYPE_UNKNOWN;
  QStringList filter_list_;
  ChannelNameSpinner* spinner_;
  BaseChannel* channel_ = nullptr;
  QPointer<RuntimeChannels> runtime_channels_;
  bool initialized_ = false;
  bool filling_ = false;
};

}  // namespace velquist
