/*
 * The steps of one download attempt, ending in Complete or Error.
 */
#pragma once

enum class DownloadMacState { None = 0, ResetSize = 1, Download = 2, Md5 = 3, Complete = 4, Error = 5 };

const char* DownloadMacStateName(DownloadMacState state);
