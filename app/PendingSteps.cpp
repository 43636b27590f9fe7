// Temporary: steps whose subsystems are not in yet.
#include "app/TForm1.h"
void TForm1::PrepareInputFile() {}
void TForm1::Step102() {}
void TForm1::Step104() {}
void TForm1::Step112() {}
void TForm1::Step123() {}
void TForm1::Step124() {}
void TForm1::BtnBootClick() {}
void TForm1::BtnGoOnClick() {}
uint8_t TForm1::PrepareBootRecord() { return 0; }
void TForm1::Step541() {}
void TForm1::Step544() {}
void TForm1::Step545() {}
void TForm1::Step546() {}
void TForm1::Step548() {}
void TForm1::Step550() {}
void TForm1::Step552() {}
void TForm1::Step568() {}
void TForm1::Step571() {}
void TForm1::Step573() {}
void TForm1::Step575() {}
void TForm1::Step576() {}
void TForm1::Step599() {}
void TForm1::drainLine() {}
void TForm1::BtnChooseFileClick() {}
