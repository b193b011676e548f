/* The RTSP server library crvrtspserver-1.0: include this header only. */
#pragma once

#include <corvane/rtsp-server/crvrtspmediafactory.h>
#include <corvane/rtsp-server/crvrtspmediafactoryuri.h>
#include <corvane/rtsp-server/crvrtspmountpoints.h>
#include <corvane/rtsp-server/crvrtspsessionpool.h>
#include <corvane/rtsp-server/crvrtspserver.h>
