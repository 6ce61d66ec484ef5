/*
 * Keeps a control's place and size exactly as given, unrounded.
 */
#include "platform/controlhost/cExtender.h"

void cExtender::Move(double left, double top, double width, double height) {
    Left = left;
    Top = top;
    Width = width;
    Height = height;
}
