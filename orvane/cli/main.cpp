#include <cstdio>

int main()
{
    std::puts("orvane-batch: not ready yet");
    return 0;
}
