#include "app/form1.h"

void TForm1::RegisterDropTarget() {}

void TForm1::WMDropFiles(const std::vector<std::string>& paths) { (void)paths; }

void TForm1::RefreshSizes() {}

void TForm1::StringGrid1Click() {}
