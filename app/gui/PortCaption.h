#pragma once
// The line beside the port box that says which device the chosen port
// number stands for.

#include "serial/PortMap.h"

#include <QString>

#include <string>

QString portDeviceText(const std::string& portText, const serial::PortMap& ports);
