#pragma once

namespace korvane {

// Qt's platform integration wants a private runtime folder (XDG_RUNTIME_DIR)
// and warns on every start where none is set, as for root on a console or a
// user of a service. Where none is set, provides the one Qt would fall back
// on, the user's own "runtime-NAME" in the temporary folder, made private
// before Qt looks. A folder of that name that is not a directory owned by
// this user is left alone, and Qt's warning then stands. Call before the
// application object is made; nothing to do on Windows.
void Provide_Runtime_Folder();

}  // namespace korvane
