#pragma once
// Placeholder: the cloud server record arrives with its own change.
const char* cloudHostName();
