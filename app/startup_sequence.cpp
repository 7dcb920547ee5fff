#include "app/korvane_main.h"

namespace korvane {

void TFMain::FormShow(QObject*) {}

void TFMain::Retry_Connect_BitBtnClick(QObject*) {}

}  // namespace korvane
