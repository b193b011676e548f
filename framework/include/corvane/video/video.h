/* The video library crvvideo-1.0: include this header only. */
#pragma once

#include <corvane/video/navigation.h>
#include <corvane/video/video-info.h>
