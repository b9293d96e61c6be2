// velquist-fake-cloud: the fake cloud service as a small program, for trying the application against it
// by hand. Listens on 127.0.0.1 only.
//   velquist-fake-cloud [--port N] [--app-id ID --app-secret SECRET] [--email E --password P --token T]
#include "support/fake_cloud_server.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <cstdio>

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QCommandLineParser parser;
  parser.setApplicationDescription("Fake cloud service on 127.0.0.1");
  parser.addHelpOption();
  // Port 0 lets the system choose a free port; the line printed below tells which one it became.
  QCommandLineOption port(QStringList{"port"}, "Port to listen on (0: any free port).", "port", "0");
  QCommandLineOption app_id(QStringList{"app-id"}, "Application id the login must carry.", "id");
  QCommandLineOption app_secret(QStringList{"app-secret"}, "Application secret the login must carry.", "secret", "");
  QCommandLineOption email(QStringList{"email"}, "E-mail address of an extra login.", "email");
  QCommandLineOption password(QStringList{"password"}, "Password of the extra login.", "password");
  QCommandLineOption token(QStringList{"token"}, "Access token given to the extra login, and accepted.", "token");
  parser.addOptions({port, app_id, app_secret, email, password, token});
  parser.process(app);

  // Text that is not a number reads as 0 here, so it also means any free port. The constructor
  // throws when it cannot listen.
  velquist::test::FakeCloudServer server(static_cast<quint16>(parser.value(port).toUInt()));
  // Without an application id the login asks for no client credentials, and a secret given alone
  // is ignored.
  if (parser.isSet(app_id)) {
    server.set_application(parser.value(app_id).toStdString(), parser.value(app_secret).toStdString());
  }
  // A token given alone is accepted at once, with no login before it.
  if (parser.isSet(token)) server.accept_token(parser.value(token).toStdString());
  // The extra login needs all three values; with one missing, only the server's default login
  // exists.
  if (parser.isSet(email) && parser.isSet(password) && parser.isSet(token)) {
    server.add_login(parser.value(email).toStdString(), parser.value(password).toStdString(),
                     parser.value(token).toStdString());
  }
  std::printf("velquist-fake-cloud: serving on %s\n", server.base_url().c_str());
  // Standard output into a pipe is buffered, so a script waiting for the address would not see it
  // without this.
  std::fflush(stdout);
  return app.exec();
}
