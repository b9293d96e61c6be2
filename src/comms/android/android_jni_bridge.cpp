// The support classes reached through JNI. Built for Android only.
#ifdef __ANDROID__
#include "comms/android/android_connection_bridge.h"

#include "util/log.h"

#include <QJniEnvironment>
#include <QJniObject>
#include <QString>

#include <algorithm>

namespace velquist {

namespace {

// Holds one Java object and forwards each bridge call to it by method name and JNI signature. The
// signature must match the Java method exactly, as it is looked up at run time and not checked by
// the C++ compiler. Each operation checks for a pending Java exception before its result is used,
// because JNI allows very few calls while one is pending.
class JniConnectionBridge : public AndroidConnectionBridge {
 public:
  explicit JniConnectionBridge(AndroidSupportClass cls) : name_(android_support_class_name(cls)), path_(name_) {
    // JNI names classes with slashes: "com.tavrin.velquist.BLEConnection" becomes
    // "com/tavrin/velquist/BLEConnection", and the signature below
    // "()Lcom/tavrin/velquist/BLEConnection;". name_ keeps the dots for error texts.
    std::replace(path_.begin(), path_.end(), '.', '/');
    const std::string signature = "()L" + path_ + ";";
    instance_ = QJniObject::callStaticObjectMethod(path_.c_str(), "createInstance", signature.c_str());
    check("createInstance");
    // A null result without an exception still has to fail here, since the other methods use
    // instance_ without testing it.
    if (!instance_.isValid()) throw AndroidUnavailableError("could not create " + name_);
  }

  std::vector<std::string> getAvailableDevices() override {
    // The support class may hand its list over as an array or as a java.util.List.
    QJniObject array = instance_.callObjectMethod("getAvailableDevices", "()[Ljava/lang/String;");
    // The exception is cleared without output because the List form is tried next; only that
    // second call reports a failure.
    if (!pending_exception()) return from_array(array);
    QJniObject list = instance_.callObjectMethod("getAvailableDevices", "()Ljava/util/List;");
    check("getAvailableDevices");
    return from_list(list);
  }

  bool isOpen() override {
    const jboolean open = instance_.callMethod<jboolean>("isOpen", "()Z");
    // The value returned by a call that threw means nothing, so the check comes before it is used.
    check("isOpen");
    return open;
  }

  void openConnection(const std::string& device) override {
    QJniObject text = QJniObject::fromString(QString::fromStdString(device));
    // object() lends the reference that text owns, so text must outlive the call.
    instance_.callMethod<void>("openConnection", "(Ljava/lang/String;)V", text.object<jstring>());
    check("openConnection");
  }

  void closeConnection() override {
    instance_.callMethod<void>("closeConnection", "()V");
    check("closeConnection");
  }

  std::optional<std::string> readLine() override {
    QJniObject line = instance_.callObjectMethod("readLine", "()Ljava/lang/String;");
    check("readLine");
    // A null Java string means no line is waiting; an empty Java string is valid and comes back as
    // an empty line.
    if (!line.isValid()) return std::nullopt;
    return line.toString().toStdString();
  }

  bool write(const std::string& message) override {
    QJniObject text = QJniObject::fromString(QString::fromStdString(message));
    const jboolean ok = instance_.callMethod<jboolean>("write", "(Ljava/lang/String;)Z", text.object<jstring>());
    // A write can fail in two ways: a Java exception becomes a runtime_error here, while a plain
    // false goes back to the caller.
    check("write");
    return ok;
  }

 private:
  // Clears a pending Java exception; true when there was one.
  static bool pending_exception() {
    QJniEnvironment env;
    return env.checkAndClearExceptions(QJniEnvironment::OutputMode::Silent);
  }

  // Turns a pending Java exception into a C++ error, so the caller's usual handling applies.
  void check(const char* operation) const {
    QJniEnvironment env;
    // Clearing must come before the throw, or the exception would still be pending at the next JNI
    // call on this thread.
    if (env.checkAndClearExceptions(QJniEnvironment::OutputMode::Verbose)) {
      throw std::runtime_error(name_ + "." + operation + " raised an exception");
    }
  }

  static std::vector<std::string> from_array(const QJniObject& array) {
    std::vector<std::string> out;
    // A null array counts as no devices, and asking JNI for its length would be invalid.
    if (!array.isValid()) return out;
    QJniEnvironment env;
    auto jarray = array.object<jobjectArray>();
    const jsize n = env->GetArrayLength(jarray);
    for (jsize i = 0; i < n; ++i) {
      // fromLocalRef takes over the local reference and releases it, so a long array does not pile
      // up entries in the JNI local reference table.
      QJniObject item = QJniObject::fromLocalRef(env->GetObjectArrayElement(jarray, i));
      out.push_back(item.toString().toStdString());
    }
    return out;
  }

  std::vector<std::string> from_list(const QJniObject& list) const {
    std::vector<std::string> out;
    if (!list.isValid()) return out;
    const jint n = list.callMethod<jint>("size", "()I");
    // Checked before the loop, so that n is not used after a failed size() call; each get() below
    // is checked for the same reason.
    check("getAvailableDevices");
    for (jint i = 0; i < n; ++i) {
      QJniObject item = list.callObjectMethod("get", "(I)Ljava/lang/Object;", i);
      check("getAvailableDevices");
      out.push_back(item.toString().toStdString());
    }
    return out;
  }

  // Must stay declared before path_, which is initialised from it: members are built in
  // declaration order.
  std::string name_;
  std::string path_;
  QJniObject instance_;
};

}  // namespace

std::unique_ptr<AndroidConnectionBridge> create_android_bridge(AndroidSupportClass cls) {
  return std::make_unique<JniConnectionBridge>(cls);
}

}  // namespace velquist
#endif  // __ANDROID__
