// Lets a library of the build exist before its first source file.
