# Fails the build when the base image would reach into the file system.
file(SIZE ${IMAGE} size)
if(size GREATER LIMIT)
  message(FATAL_ERROR "${IMAGE} is ${size} bytes; the base image must stay within ${LIMIT}")
endif()
