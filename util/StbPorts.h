#pragma once

// TCP port of the box's own web service (remote-debug activation).
[[nodiscard]] constexpr int stbHttpPort() { return 12080; }
