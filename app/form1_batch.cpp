#include "app/form1.h"

void TForm1::SpeedButton1Click() {}

void TForm1::ResizeJpegFile(const std::string& sourcePath, const std::string& destPath,
                            int32_t targetWidth, int32_t targetHeight, uint8_t quality) {
    (void)sourcePath;
    (void)destPath;
    (void)targetWidth;
    (void)targetHeight;
    (void)quality;
}

void TForm1::Edit3Change() {}

void TForm1::CheckBox1Click() {}

void TForm1::RadioGroup2Click() {}

void TForm1::RadioGroup1Click() {}

void TForm1::SpinEdit2Change() {}

void TForm1::SpinEdit3Change() {}

void TForm1::SpeedButton2Click() {}

void TForm1::SpeedButton3Click() {}
