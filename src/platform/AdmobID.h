#pragma once
#include <string>

namespace VorniskTools {

// Identifiers of the game at the ad network, in the network's form: the publisher account, then
// "~" and the 10-digit application number, or "/" and the 10-digit unit number. Settings of the
// build; these are the local network's.
namespace AdmobID {
inline const std::string appId = "pub-7310482956013374~4108263951";
inline const std::string rewardId_hi = "pub-7310482956013374/6120934871";
inline const std::string rewardId_mid = "pub-7310482956013374/6120934872";
inline const std::string rewardId_low = "pub-7310482956013374/6120934873";
// The development device that always gets test videos (32 hexadecimal characters).
inline const std::string testDeviceId = "5A1C0E93B7D24F68A0C3E5B7D9F1A2C4";
}  // namespace AdmobID

}  // namespace VorniskTools
