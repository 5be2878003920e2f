// The scripted device inside the driver.
#pragma once
#include "comm_port.h"
#include "orvplat/comm_script.h"
