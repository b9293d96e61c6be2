#pragma once
// The export chooser's view of the application: its cloud session, track catalogue, login request and toasts.
#include "views/analysis/addstreamview.h"

namespace velquist {

class VelquistApp;

// A manager built on this context must still hear of login changes: connect_login_changes does that.
ExportChooserContext export_chooser_context(VelquistApp& app);

// Keeps the manager's views on the application's current login.
void connect_login_changes(VelquistApp& app, ExportSessionManager* manager);

}  // namespace velquist
