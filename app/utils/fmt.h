/*
 * Declares fileSize, which turns a byte count into a short size label.
 */
#pragma once

#include <QString>

QString fileSize(double bytes);
