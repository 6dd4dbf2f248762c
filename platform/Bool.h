// The platform's truth type for the library's own code. Hosts have their own BOOL, TRUE and
// FALSE (or none), so no installed header includes this one: the exported interface says int.
#pragma once

using BOOL = int;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif
